// Reading PDF files back with poppler's command-line tools, for the report tests.
#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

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

bool write_bytes(const QString& path, const QByteArray& bytes);
QByteArray read_bytes(const QString& path);

}  // namespace nivaro::test
