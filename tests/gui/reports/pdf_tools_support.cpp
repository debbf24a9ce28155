/*
 * Examines PDF output in two separate ways. The first group of functions starts external programs
 * through run_tool and parses what they print or write. The second works on the raw bytes:
 * read_pdf turns the cross-reference table into byte offsets, pdf_dictionary and pdf_stream cut
 * objects out by those offsets, and the page functions follow references from the trailer down to
 * fonts and content streams. Missing objects travel along that chain as -1 or empty values, so a
 * broken link ends in an empty result. The remaining helpers load the sample datasets and move
 * bytes to and from disk.
 */
#include "pdf_tools.hpp"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTransform>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/link/capture.hpp"

namespace nivaro::test {

// Blocks for at most 60 seconds. A program that cannot start and one that runs out of time both
// give an empty string and exit code -1; in the latter case the QProcess destructor kills it.
// Standard error is not part of the result.
std::string run_tool(const QString& program, const QStringList& args, int* exit_code) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        if (exit_code) *exit_code = -1;
        return {};
    }
    if (exit_code) *exit_code = process.exitCode();
    return process.readAllStandardOutput().toStdString();
}

// Picks the count out of pdfinfo's report. The multiline option lets ^ match at the start of the
// "Pages:" row, which is not the first one. Gives -1 when the row is missing, as it is when
// pdfinfo printed nothing.
int pdf_page_count(const QString& pdf) {
    const QString info = QString::fromStdString(pdf_info(pdf));
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

std::string pdf_info(const QString& pdf) {
    return run_tool("pdfinfo", {pdf});
}

// Passing the same number as first and last page limits the output to that page; the final "-"
// sends it to standard output, where run_tool picks it up.
std::string pdf_page_text(const QString& pdf, int page) {
    const QString p = QString::number(page);
    return run_tool("pdftotext", {"-layout", "-f", p, "-l", p, pdf, "-"});
}

std::string pdf_fonts(const QString& pdf) {
    return run_tool("pdffonts", {pdf});
}
std::string pdf_images(const QString& pdf) {
    return run_tool("pdfimages", {"-list", pdf});
}

std::vector<PdfLine> pdf_lines(const QString& pdf, int page) {
    const QString p = QString::number(page);
    const QString html =
        QString::fromStdString(run_tool("pdftotext", {"-bbox-layout", "-f", p, "-l", p, pdf, "-"}));
    // A line element spans several rows of output, so the dot has to match newlines here. The lazy
    // group stops at the nearest closing tag and keeps neighbouring lines apart.
    static const QRegularExpression line_re(QStringLiteral("<line[^>]*>(.*?)</line>"),
                                            QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression word_re(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">"
        "(.*?)</word>"));
    std::vector<PdfLine> lines;
    for (auto l = line_re.globalMatch(html); l.hasNext();) {
        PdfLine line;
        const QString inner = l.next().captured(1);
        for (auto w = word_re.globalMatch(inner); w.hasNext();) {
            const QRegularExpressionMatch m = w.next();
            const QPointF top_left(m.captured(1).toDouble(), m.captured(2).toDouble());
            const QPointF bottom_right(m.captured(3).toDouble(), m.captured(4).toDouble());
            // The word is still escaped markup at this point; going through an HTML fragment turns
            // "&amp;" back into "&", so callers can compare with plain text.
            line.push_back({QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(),
                            QRectF(top_left, bottom_right)});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Tries each word of each line as a starting point and adds words until the joined text is at
// least as long as `text`. For "Total 12" and the words "Total", "12.5", the join "Total 12.5" has
// 10 characters against 8 and starts with the text, so it matches, and the box covers the whole of
// "12.5".
QRectF text_box(const std::vector<PdfLine>& lines, const QString& text) {
    for (const PdfLine& line : lines) {
        for (std::size_t first = 0; first < line.size(); ++first) {
            QString joined;
            QRectF box;
            for (std::size_t k = first; k < line.size(); ++k) {
                if (k > first) joined += ' ';
                joined += line[k].text;
                box = box.isNull() ? line[k].box : box.united(line[k].box);
                if (joined.size() >= text.size()) {
                    if (joined.startsWith(text)) return box;
                    break;
                }
                // What has been joined so far is shorter than `text` and already differs from it,
                // so further words cannot help; the search goes on from the next starting word.
                if (!text.startsWith(joined)) break;
            }
        }
    }
    return {};
}

// The result is a null image when pdftoppm produced no file. The directory has to live until
// QImage has loaded the picture, since it is deleted on return.
QImage pdf_page_image(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString p = QString::number(page);
    const QString base = dir.filePath("page");
    // With -singlefile the output name is the base plus ".png"; without it pdftoppm would add the
    // page number and the load below would miss the file.
    run_tool("pdftoppm",
             {"-png", "-r", QString::number(dpi), "-f", p, "-l", p, "-singlefile", pdf, base});
    return QImage(base + ".png");
}

// Compares by HSL lightness, and the first of equally dark pixels wins. A box that lies wholly
// outside the image, or a null image, leaves no pixels to visit and gives white.
QColor darkest_in(const QImage& image, const QRectF& box_pt, int dpi) {
    // A point is 1/72 inch, so at 144 dpi the scale is 2 and a box from (10, 20) to (30, 25)
    // becomes pixels (20, 40) to (60, 50).
    const double s = dpi / 72.0;
    // Aligning rounds outwards, so pixels the box only partly covers count too. The intersection
    // keeps pixelColor within the image.
    const QRect r = QRectF(box_pt.topLeft() * s, box_pt.bottomRight() * s)
                        .toAlignedRect()
                        .intersected(image.rect());
    QColor darkest(Qt::white);
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.lightness() < darkest.lightness()) darkest = c;
        }
    return darkest;
}

// Replays the capture into a fresh state and converts that, without a store. The byte array is
// kept in a local because the string_view only points into it and must stay valid during the
// replay.
std::vector<Dataset> four_datasets() {
    const QByteArray bytes = read_bytes(NIVARO_TEST_DATA "/download-4-datasets.txt");
    DownloadState state;
    replay_capture(state, std::string_view(bytes.constData(), bytes.size()));
    return to_datasets(std::move(state));
}

// Feeds the same capture through the store's own replay, for tests that need a filled store
// instead of a plain list.
void load_four_datasets(DatasetStore& store) {
    const QByteArray bytes = read_bytes(NIVARO_TEST_DATA "/download-4-datasets.txt");
    store.replay_capture(std::string_view(bytes.constData(), bytes.size()));
}

namespace {

// Latin-1 maps each byte to exactly one character. Binary data therefore survives a regular
// expression search, and match positions and lengths can be used as byte counts.
QString latin1(const QByteArray& bytes) {
    return QString::fromLatin1(bytes);
}

// The text of the number after `key` in `dict`, or nothing.
std::optional<double> number_after(const QByteArray& dict, const char* key) {
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(key) + "\\s+([-+0-9.]+)").match(latin1(dict));
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toDouble();
}

// PDF stores a bare zlib stream, whereas qUncompress wants four big-endian bytes with the expected
// size in front. The real size is not known here, so an estimate is written: 1000 compressed bytes
// announce 8064.
QByteArray inflated(const QByteArray& data) {
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(data.size() * 8 + 64), framed.data());
    return qUncompress(framed + data);
}

// Where a stream object's data starts and how long it is; false when it is no stream.
bool stream_extent(const PdfFile& pdf, int number, qsizetype* begin, qsizetype* length) {
    const auto it = pdf.offsets.find(number);
    if (it == pdf.offsets.end()) return false;
    // The lazy dictionary group must be followed by "stream", so the ">>" of a nested dictionary
    // does not end it too early.
    static const QRegularExpression head(
        QStringLiteral("^\\d+\\s+\\d+\\s+obj\\s*(<<.*?>>)\\s*stream\\r?\\n"),
        QRegularExpression::DotMatchesEverythingOption);
    // Dictionaries are short; look at the start of the object only, up to its end.
    const qsizetype end = pdf.bytes.indexOf("endobj", it->second);
    // Cutting the window at "endobj" keeps an object without a stream from matching the stream of
    // the object after it.
    const qsizetype window = std::min<qsizetype>(400, end < 0 ? 400 : end - it->second);
    const QString start = latin1(pdf.bytes.mid(it->second, window));
    const QRegularExpressionMatch m = head.match(start);
    if (!m.hasMatch()) return false;
    const QByteArray dict = m.captured(1).toLatin1();
    double n = -1;
    // The reference form has to be tried first: number_after would take "/Length 12 0 R" for a
    // direct length of 12, when 12 is the number of the object that holds the length.
    const int ref = pdf_reference(dict, "/Length");
    if (ref >= 0) {
        const auto value = pdf.offsets.find(ref);
        if (value == pdf.offsets.end()) return false;
        const QRegularExpressionMatch v = QRegularExpression("^\\d+\\s+\\d+\\s+obj\\s*(\\d+)")
                                              .match(latin1(pdf.bytes.mid(value->second, 40)));
        if (!v.hasMatch()) return false;
        n = v.captured(1).toDouble();
    } else if (const auto direct = number_after(dict, "/Length")) {
        n = *direct;
    }
    // Still -1 when the dictionary has no readable /Length. The output parameters are written only
    // after this test, so they keep their values on failure.
    if (n < 0) return false;
    *begin = it->second + m.capturedLength(0);
    *length = static_cast<qsizetype>(n);
    return true;
}

}  // namespace

// Reads the table that the last startxref points at. Free entries are left out of `offsets`, so
// looking one up is the same as looking up an object that does not exist. When an entry is bad,
// `problem` is set and the entries before it stay in the map, so callers should look at `problem`
// first.
PdfFile read_pdf(const QByteArray& bytes) {
    PdfFile pdf;
    pdf.bytes = bytes;
    const qsizetype sx = bytes.lastIndexOf("startxref");
    if (sx < 0) {
        pdf.problem = "no startxref";
        return pdf;
    }
    // Skips the nine letters of "startxref" and takes the first word after it. Text that is no
    // number converts to 0, and the check for "xref" at that position then decides.
    const qsizetype xref =
        latin1(bytes.mid(sx + 9, 30)).simplified().section(' ', 0, 0).toLongLong();
    if (bytes.mid(xref, 4) != "xref") {
        pdf.problem = "startxref does not point at the table";
        return pdf;
    }
    // An entry is exactly 20 bytes: ten digits of offset, a blank, five digits of generation, a
    // blank, the letter and a two-byte line end. The loop below steps by that width, so a wrong
    // line end is reported as a bad entry.
    static const QRegularExpression entry(
        QStringLiteral("^(\\d{10}) (\\d{5}) ([nf])[ \\r][\\r\\n]$"));
    qsizetype p = xref + 4;
    while (p < sx && (bytes[p] == '\n' || bytes[p] == '\r' || bytes[p] == ' ')) ++p;
    while (p < sx && !bytes.mid(p).startsWith("trailer")) {
        const qsizetype eol = bytes.indexOf('\n', p);
        // A subsection starts with its first object number and its entry count: "0 6" announces
        // entries for objects 0 to 5.
        const QStringList head = latin1(bytes.mid(p, eol - p)).simplified().split(' ');
        if (head.size() != 2) {
            pdf.problem = "bad subsection header";
            return pdf;
        }
        const int first = head[0].toInt();
        const int count = head[1].toInt();
        p = eol + 1;
        for (int i = 0; i < count; ++i, p += 20) {
            const QRegularExpressionMatch m = entry.match(latin1(bytes.mid(p, 20)));
            if (!m.hasMatch()) {
                pdf.problem = "bad table entry " + std::to_string(first + i);
                return pdf;
            }
            if (m.captured(3) == "n") pdf.offsets[first + i] = m.captured(1).toLongLong();
        }
    }
    return pdf;
}

// Writes the bytes to a temporary file, since qpdf reads from a path. write_bytes has closed the
// file by the time qpdf opens it, and the directory stays until the check has ended.
std::string qpdf_check(const QByteArray& pdf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("checked.pdf"));
    if (!dir.isValid() || !write_bytes(path, pdf)) return "cannot write the file to check";
    int exit_code = -1;
    const std::string report = run_tool("qpdf", {"--check", path}, &exit_code);
    // Both the exit code and the sentence are required, so a run that ends with 0 but prints
    // something else is still reported.
    if (exit_code == 0 &&
        report.find("No syntax or stream encoding errors found") != std::string::npos)
        return {};
    return report.empty() ? "qpdf --check did not run (exit " + std::to_string(exit_code) + ")"
                          : report;
}

// The returned text begins with the object's "N G obj" header. A number of -1, as pdf_reference
// gives for a missing key, is not in the table and yields an empty result, which lets lookups be
// nested without checks in between.
QByteArray pdf_dictionary(const PdfFile& pdf, int number) {
    const auto it = pdf.offsets.find(number);
    if (it == pdf.offsets.end()) return {};
    qsizetype end = pdf.bytes.indexOf("endobj", it->second);
    const qsizetype stream = pdf.bytes.indexOf("stream", it->second);
    // The first "stream" found may belong to a later object, so it counts only when it comes
    // before this object's "endobj".
    if (stream >= 0 && (end < 0 || stream < end)) end = stream;
    return end < 0 ? QByteArray() : pdf.bytes.mid(it->second, end - it->second);
}

QByteArray pdf_stream(const PdfFile& pdf, int number) {
    qsizetype begin = 0;
    qsizetype length = 0;
    if (!stream_extent(pdf, number, &begin, &length)) return {};
    const QByteArray data = pdf.bytes.mid(begin, length);
    return pdf_dictionary(pdf, number).contains("/FlateDecode") ? inflated(data) : data;
}

// White space must follow the key, so "/Length" does not match "/Length1". "/Length 12 0 R" gives
// 12, while a direct "/Length 345" gives -1; stream_extent relies on this to tell the two forms
// apart.
int pdf_reference(const QByteArray& dict, const char* key) {
    const QRegularExpressionMatch m =
        QRegularExpression(QRegularExpression::escape(key) + "\\s+(\\d+)\\s+\\d+\\s+R")
            .match(latin1(dict));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Goes from the trailer's /Root to the catalog's /Pages and takes the references in its /Kids
// array in order. Each kid counts as a page; nested page tree nodes are not opened.
std::vector<int> pdf_pages(const PdfFile& pdf) {
    const QByteArray trailer = pdf.bytes.mid(pdf.bytes.lastIndexOf("trailer"));
    const QByteArray pages = pdf_dictionary(
        pdf, pdf_reference(pdf_dictionary(pdf, pdf_reference(trailer, "/Root")), "/Pages"));
    const QString kids = latin1(pages).section("/Kids", 1).section(']', 0, 0);
    std::vector<int> out;
    static const QRegularExpression ref(QStringLiteral("(\\d+)\\s+\\d+\\s+R"));
    for (auto m = ref.globalMatch(kids); m.hasNext();) out.push_back(m.next().captured(1).toInt());
    return out;
}

// Pages count from 1, and a number outside the document gives an empty list. Only the page's own
// dictionary is searched, not its parent: "[0 0 595 842]" becomes 0, 0, 595, 842.
std::vector<double> pdf_media_box(const PdfFile& pdf, int page) {
    const std::vector<int> pages = pdf_pages(pdf);
    if (page < 1 || page > int(pages.size())) return {};
    const QString dict = latin1(pdf_dictionary(pdf, pages[page - 1]));
    const QRegularExpressionMatch m =
        QRegularExpression("/MediaBox\\s*\\[([^\\]]*)\\]").match(dict);
    std::vector<double> numbers;
    if (m.hasMatch())
        for (const QString& n : m.captured(1).simplified().split(' '))
            numbers.push_back(n.toDouble());
    return numbers;
}

namespace {

// Reads two bytes per UTF-16 unit, high byte first, so "00660069" becomes "fi" and a surrogate
// pair stays two units. `add_to_last` shifts only the last unit, which is how a range counts up:
// "0041" with 2 added gives "C".
QString utf16_text(const QByteArray& hex_digits, unsigned add_to_last = 0) {
    const QByteArray bytes = QByteArray::fromHex(hex_digits);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text += QChar(char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1])));
    if (!text.isEmpty() && add_to_last)
        text.back() = QChar(char16_t(text.back().unicode() + add_to_last));
    return text;
}

}  // namespace

std::map<unsigned, QString> pdf_to_unicode(const QByteArray& cmap) {
    std::map<unsigned, QString> glyphs;
    const QString text = latin1(cmap);
    // Pairs are looked for only inside these blocks, because the codespace range has the same
    // "<..> <..>" shape and would otherwise be read as a mapping.
    static const QRegularExpression chars(QStringLiteral("beginbfchar(.*?)endbfchar"),
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression ranges(QStringLiteral("beginbfrange(.*?)endbfrange"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression pair(QStringLiteral("<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>"));
    static const QRegularExpression range(QStringLiteral(
        "<([0-9A-Fa-f]+)>\\s*<([0-9A-Fa-f]+)>\\s*(?:<([0-9A-Fa-f]+)>|\\[([^\\]]*)\\])"));
    static const QRegularExpression hex(QStringLiteral("<([0-9A-Fa-f]+)>"));
    for (auto s = chars.globalMatch(text); s.hasNext();)
        for (auto m = pair.globalMatch(s.next().captured(1)); m.hasNext();) {
            const QRegularExpressionMatch e = m.next();
            glyphs[e.captured(1).toUInt(nullptr, 16)] = utf16_text(e.captured(2).toLatin1());
        }
    for (auto s = ranges.globalMatch(text); s.hasNext();)
        for (auto m = range.globalMatch(s.next().captured(1)); m.hasNext();) {
            const QRegularExpressionMatch e = m.next();
            const unsigned lo = e.captured(1).toUInt(nullptr, 16);
            const unsigned hi = e.captured(2).toUInt(nullptr, 16);
            if (!e.captured(3).isEmpty()) {
                // One start value serves the whole range: <0003> <0005> <0041> maps 3 to "A", 4 to
                // "B" and 5 to "C".
                for (unsigned g = lo; g <= hi; ++g)
                    glyphs[g] = utf16_text(e.captured(3).toLatin1(), g - lo);
                continue;
            }
            // The array form lists one text per code. The loop ends with whichever runs out first,
            // so codes beyond the list stay unmapped and surplus texts are ignored.
            unsigned g = lo;
            for (auto d = hex.globalMatch(e.captured(4)); d.hasNext() && g <= hi; ++g)
                glyphs[g] = utf16_text(d.next().captured(1).toLatin1());
        }
    return glyphs;
}

namespace {

// Tokens of a content stream: numbers, names, hex strings and operators.
struct ContentToken {
    // Names keep their leading slash, and the font lookup depends on that; hex strings lose their
    // angle brackets so that fromHex can take them as they are. Literal strings, brackets and
    // dictionary marks are kOther.
    enum Kind { kNumber, kName, kHex, kOperator, kOther } kind;
    QByteArray text;
};

std::vector<ContentToken> content_tokens(const QByteArray& data) {
    std::vector<ContentToken> tokens;
    const auto white = [](char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
    };
    const auto delimiter = [&](char c) { return white(c) || QByteArray("()<>[]{}/%").contains(c); };
    qsizetype i = 0;
    const qsizetype n = data.size();
    while (i < n) {
        const char c = data[i];
        if (white(c)) {
            ++i;
        } else if (c == '%') {
            while (i < n && data[i] != '\n' && data[i] != '\r') ++i;
        } else if (c == '/') {
            // The scan starts after the slash, because the slash is itself a delimiter and would
            // end the name at once.
            qsizetype j = i + 1;
            while (j < n && !delimiter(data[j])) ++j;
            tokens.push_back({ContentToken::kName, data.mid(i, j - i)});
            i = j;
        } else if (c == '<' && i + 1 < n && data[i + 1] != '<') {
            const qsizetype j = data.indexOf('>', i);
            tokens.push_back({ContentToken::kHex, data.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == '(') {
            // Parentheses may nest, and a backslash takes the next character with it, so
            // "(a(b)\)c)" is a single token.
            int depth = 0;
            qsizetype j = i;
            for (; j < n; ++j) {
                if (data[j] == '\\')
                    ++j;
                else if (data[j] == '(')
                    ++depth;
                else if (data[j] == ')' && --depth == 0)
                    break;
            }
            tokens.push_back({ContentToken::kOther, data.mid(i, j + 1 - i)});
            i = j + 1;
        } else if (delimiter(c)) {
            const qsizetype len = (c == '<' || c == '>') && i + 1 < n && data[i + 1] == c ? 2 : 1;
            tokens.push_back({ContentToken::kOther, data.mid(i, len)});
            i += len;
        } else {
            qsizetype j = i;
            while (j < n && !delimiter(data[j])) ++j;
            const QByteArray word = data.mid(i, j - i);
            bool number = false;
            // A bare word is a number if it parses as one and an operator otherwise.
            word.toDouble(&number);
            tokens.push_back({number ? ContentToken::kNumber : ContentToken::kOperator, word});
            i = j;
        }
    }
    return tokens;
}

// Uses the last six operands, or the identity when there are fewer. PDF and QTransform both
// multiply row vectors, so a b c d e f go in unchanged, and in a product the left matrix acts
// first.
QTransform matrix_of(const std::vector<ContentToken>& operands) {
    if (operands.size() < 6) return {};
    const auto at = [&](std::size_t k) {
        return operands[operands.size() - 6 + k].text.toDouble();
    };
    return QTransform(at(0), at(1), at(2), at(3), at(4), at(5));
}

}  // namespace

// Runs the content stream through a small interpreter: operands pile up until an operator arrives
// and uses them. It tracks just the state needed for positions, fonts and clips. Resources and
// contents are followed as references to other objects. A page number out of range gives empty
// content.
PdfPageContent pdf_page_content(const PdfFile& pdf, int page) {
    PdfPageContent content;
    const std::vector<int> pages = pdf_pages(pdf);
    if (page < 1 || page > int(pages.size())) return content;
    const QByteArray page_dict = pdf_dictionary(pdf, pages[page - 1]);

    // The page's fonts: resource name to face and ToUnicode map.
    struct Font {
        QString face;
        std::map<unsigned, QString> glyphs;
    };
    std::map<QByteArray, Font> fonts;
    const QString resources = latin1(pdf_dictionary(pdf, pdf_reference(page_dict, "/Resources")));
    static const QRegularExpression font_ref(QStringLiteral("/(\\w+)\\s+(\\d+)\\s+\\d+\\s+R"));
    const QString font_list = resources.section("/Font", 1).section(">>", 0, 0);
    for (auto m = font_ref.globalMatch(font_list); m.hasNext();) {
        const QRegularExpressionMatch f = m.next();
        const QByteArray dict = pdf_dictionary(pdf, f.captured(2).toInt());
        Font font;
        // Takes the first word after /BaseFont and drops its slash, so "/BaseFont /ABCDEF+Sans
        // /Encoding" gives "ABCDEF+Sans".
        font.face = latin1(dict).section("/BaseFont", 1).simplified().section(' ', 0, 0).mid(1);
        font.glyphs = pdf_to_unicode(pdf_stream(pdf, pdf_reference(dict, "/ToUnicode")));
        fonts["/" + f.captured(1).toLatin1()] = font;
    }

    QTransform ctm;
    std::vector<QTransform> saved;
    QTransform line;  // the text line matrix; Qt moves with Td only
    // Points into `fonts`, which no longer changes from here on. Font and size are not reset at
    // BT, since PDF keeps them from one text block to the next.
    const Font* font = nullptr;
    double font_size = 0;
    PdfTextRun run;
    bool started = false;
    // Points are stored already mapped to page space, so a later change of the matrix does not
    // move them.
    std::vector<QPointF> path;
    bool clipping = false;
    std::vector<ContentToken> operands;
    for (const ContentToken& t :
         content_tokens(pdf_stream(pdf, pdf_reference(page_dict, "/Contents")))) {
        if (t.kind != ContentToken::kOperator) {
            operands.push_back(t);
            continue;
        }
        const QByteArray& op = t.text;
        // Counts operands from the end, 1 being the last; a missing one reads as 0.
        const auto number = [&](std::size_t from_end) {
            return operands.size() >= from_end
                       ? operands[operands.size() - from_end].text.toDouble()
                       : 0.0;
        };
        if (op == "q") {
            saved.push_back(ctm);
        } else if (op == "Q" && !saved.empty()) {
            ctm = saved.back();
            saved.pop_back();
        } else if (op == "cm") {
            // The new matrix goes on the left so that it applies before the existing one. With a
            // shift by 10 in place, a scale of 0.5 takes x = 4 first to 2 and then to 12.
            ctm = matrix_of(operands) * ctm;
        } else if (op == "BT") {
            line = QTransform();
            run = PdfTextRun{};
            started = false;
        } else if (op == "Tf" && operands.size() >= 2) {
            const auto it = fonts.find(operands[operands.size() - 2].text);
            font = it == fonts.end() ? nullptr : &it->second;
            font_size = number(1);
        } else if (op == "Tm") {
            line = matrix_of(operands);
        } else if (op == "Td") {
            // The shift is measured in the line's own space, so it is multiplied from the left and
            // gets scaled by an earlier Tm.
            line = QTransform::fromTranslate(number(2), number(1)) * line;
        } else if (op == "Tj" && !operands.empty() && operands.back().kind == ContentToken::kHex) {
            const QTransform m = line * ctm;
            // Origin, size and face are fixed by the first string of the block; later strings only
            // add their text.
            if (!started) {
                started = true;
                run.origin = m.map(QPointF(0, 0));
                // The root of the determinant is the scale factor for lengths: a matrix that
                // halves both axes has determinant 0.25 and turns size 24 into 12. A flipped axis
                // makes the determinant negative, hence the absolute value.
                run.size_pt = font_size * std::sqrt(std::abs(m.determinant()));
                run.face = font ? font->face : QString();
            }
            const QByteArray codes = QByteArray::fromHex(operands.back().text);
            // Codes are two bytes each, high byte first. A glyph without a mapping, or without a
            // known font, appears as U+FFFD, so the text shows that something was drawn there.
            for (qsizetype i = 0; i + 1 < codes.size(); i += 2) {
                const unsigned glyph = (uchar(codes[i]) << 8) | uchar(codes[i + 1]);
                QString glyph_text(QChar::ReplacementCharacter);
                if (font) {
                    const auto g = font->glyphs.find(glyph);
                    if (g != font->glyphs.end()) glyph_text = g->second;
                }
                run.text += glyph_text;
            }
        } else if (op == "ET") {
            if (started) content.texts.push_back(run);
        } else if (op == "m" || op == "l") {
            path.push_back(ctm.map(QPointF(number(2), number(1))));
        } else if (op == "c") {
            // Control points are added along with the end point, so the bounds enclose the curve
            // but may be larger than it.
            for (std::size_t k : {6, 4, 2})
                path.push_back(ctm.map(QPointF(number(k), number(k - 1))));
        } else if (op == "re") {
            const QRectF r(number(4), number(3), number(2), number(1));
            // All four corners are mapped one by one, because under a rotation two opposite
            // corners would not give the bounds.
            for (const QPointF& p : {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()})
                path.push_back(ctm.map(p));
        } else if (op == "W" || op == "W*") {
            // W only marks the path. It takes effect with the painting operator that follows,
            // often "n", so the bounds are recorded there.
            clipping = true;
        } else if (op == "n" || op == "f" || op == "f*" || op == "F" || op == "S" || op == "s" ||
                   op == "B" || op == "B*" || op == "b" || op == "b*") {
            if (clipping && !path.empty()) {
                // Taking minimum and maximum over the points gives a rectangle with positive sides
                // even when the matrix flips the y axis. Each clip is recorded by itself, not cut
                // down by the clips around it.
                QPointF low = path.front();
                QPointF high = path.front();
                for (const QPointF& p : path) {
                    low = QPointF(std::min(low.x(), p.x()), std::min(low.y(), p.y()));
                    high = QPointF(std::max(high.x(), p.x()), std::max(high.y(), p.y()));
                }
                content.clips.push_back(QRectF(low, high));
            }
            path.clear();
            clipping = false;
        }
        // Done after operators without a branch above as well, so their operands do not reach the
        // next one.
        operands.clear();
    }
    return content;
}

// True only when the file opened and took the full number of bytes. An existing file is
// overwritten.
bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened and an empty file look the same to the caller.
QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace nivaro::test
