#include "pdf_tools.hpp"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>

#include "core/link/capture.hpp"

namespace nivaro::test {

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
            line.push_back({QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(),
                            QRectF(top_left, bottom_right)});
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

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
                if (!text.startsWith(joined)) break;
            }
        }
    }
    return {};
}

QImage pdf_page_image(const QString& pdf, int page, int dpi) {
    QTemporaryDir dir;
    const QString p = QString::number(page);
    const QString base = dir.filePath("page");
    run_tool("pdftoppm",
             {"-png", "-r", QString::number(dpi), "-f", p, "-l", p, "-singlefile", pdf, base});
    return QImage(base + ".png");
}

QColor darkest_in(const QImage& image, const QRectF& box_pt, int dpi) {
    const double s = dpi / 72.0;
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

std::vector<Dataset> four_datasets() {
    const QByteArray bytes = read_bytes(NIVARO_TEST_DATA "/download-4-datasets.txt");
    DownloadState state;
    replay_capture(state, std::string_view(bytes.constData(), bytes.size()));
    return to_datasets(std::move(state));
}

void load_four_datasets(DatasetStore& store) {
    const QByteArray bytes = read_bytes(NIVARO_TEST_DATA "/download-4-datasets.txt");
    store.replay_capture(std::string_view(bytes.constData(), bytes.size()));
}

bool write_bytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read_bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace nivaro::test
