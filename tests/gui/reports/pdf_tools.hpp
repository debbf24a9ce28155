// Reading PDF files back with poppler's command-line tools, for the report tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <map>
#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"

namespace nivaro::test {

// Runs a program to its end; its standard output (empty when it could not start or failed).
std::string run_tool(const QString& program, const QStringList& args, int* exit_code = nullptr);

int pdf_page_count(const QString& pdf);
std::string pdf_info(const QString& pdf);
// One page's text as `pdftotext -layout` gives it (pages count from 1).
std::string pdf_page_text(const QString& pdf, int page);
std::string pdf_fonts(const QString& pdf);
std::string pdf_images(const QString& pdf);

// The text lines of one page (`pdftotext -bbox-layout`), each a list of words with their boxes
// in points from the top-left corner.
struct PdfWord {
    QString text;
    QRectF box;
};
using PdfLine = std::vector<PdfWord>;
std::vector<PdfLine> pdf_lines(const QString& pdf, int page);
// The box of the first run of words within a line that reads `text` (words joined by blanks,
// the last word may run on). An empty box when there is none.
QRectF text_box(const std::vector<PdfLine>& lines, const QString& text);

// The page rendered at `dpi` (pdftoppm).
QImage pdf_page_image(const QString& pdf, int page, int dpi);
// The darkest pixel inside `box_pt` (points, top-left origin) of an image rendered at `dpi`.
QColor darkest_in(const QImage& image, const QRectF& box_pt, int dpi);

// The datasets of tests/data/download-4-datasets.txt.
std::vector<Dataset> four_datasets();
void load_four_datasets(DatasetStore& store);

// A PDF file read object by object through its cross-reference table, for what poppler's tools
// do not show: page boxes, font sizes and ToUnicode maps as written. Reads classic tables as
// QPdfWriter writes them.
struct PdfFile {
    QByteArray bytes;
    std::map<int, qsizetype> offsets;  // in-use objects
    std::string problem;               // why the table could not be read; empty when it could
};
PdfFile read_pdf(const QByteArray& bytes);
// An object's dictionary (its text up to "stream" or "endobj"); empty when there is none.
QByteArray pdf_dictionary(const PdfFile& pdf, int number);
// A stream object's data, inflated when it is /FlateDecode.
QByteArray pdf_stream(const PdfFile& pdf, int number);
// The object number of "/Key N G R" in `dict`, or -1.
int pdf_reference(const QByteArray& dict, const char* key);
// The page objects in order.
std::vector<int> pdf_pages(const PdfFile& pdf);
// The numbers of a page's /MediaBox as written.
std::vector<double> pdf_media_box(const PdfFile& pdf, int page);
// A ToUnicode CMap: glyph code to text.
std::map<unsigned, QString> pdf_to_unicode(const QByteArray& cmap);

// What a page's content stream draws: text runs (one BT .. ET block each) with their face,
// size in points and the origin of their first glyph, and the bounds of its clip paths, both in
// points from the bottom-left corner.
struct PdfTextRun {
    QString face;  // /BaseFont of the font
    double size_pt = 0;
    QPointF origin;
    QString text;  // glyphs read through the font's ToUnicode map
};
struct PdfPageContent {
    std::vector<PdfTextRun> texts;
    std::vector<QRectF> clips;
};
PdfPageContent pdf_page_content(const PdfFile& pdf, int page);

bool write_bytes(const QString& path, const QByteArray& bytes);

// Empty when `qpdf --check` finds the document sound (cross-reference table, object offsets,
// stream lengths and encodings); otherwise what it reports.
std::string qpdf_check(const QByteArray& pdf);
QByteArray read_bytes(const QString& path);

}  // namespace nivaro::test
