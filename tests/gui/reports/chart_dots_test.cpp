// A series on a page: drawn in fewer bytes than QCustomPlot's own graph, and looking the
// same whether Qt or a PDF reader draws it.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QBuffer>
#include <QImage>
#include <QPdfWriter>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "gui/reports/pdf_tools.hpp"
#include "gui/view/chart_dots.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::test {
namespace {

// A noisy curve with a gap, as a dataset's samples give it.
void add_samples(QCPGraph* graph) {
    QVector<double> keys;
    QVector<double> values;
    for (int i = 0; i < 2000; ++i) {
        keys.append(i * 0.0075);
        values.append(i == 1000 ? std::numeric_limits<double>::quiet_NaN()
                                : 1000 + 400 * std::sin(i / 200.0) + (i * 7919 % 13) * 3.0);
    }
    graph->setData(keys, values, true);
    graph->setPen(QPen(QColor(190, 0, 190), 1.3));
    graph->setScatterStyle(QCPScatterStyle(
        QCPScatterStyle::ssDot, QPen(QColor(190, 0, 190), 4.2, Qt::SolidLine, Qt::RoundCap),
        Qt::NoBrush, 4.2));
}

std::unique_ptr<QCustomPlot> chart(bool dots) {
    auto plot = std::make_unique<QCustomPlot>();
    QCPGraph* graph = dots ? new view::DotGraph(plot->xAxis, plot->yAxis)
                           : new QCPGraph(plot->xAxis, plot->yAxis);
    add_samples(graph);
    plot->rescaleAxes();
    // No text: the page holds the series and the frame.
    plot->xAxis->setTickLabels(false);
    plot->yAxis->setTickLabels(false);
    return plot;
}

QImage render(QCustomPlot& plot) {
    QImage image(900, 450, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, image.width(), image.height());
    return image;
}

QByteArray pdf(QCustomPlot& plot) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        QCPPainter painter(&writer);
        painter.setMode(QCPPainter::pmVectorized);
        plot.toPainter(&painter, 500, 250);
    }
    return buffer.data();
}

// The chart as a PDF reader draws it (poppler). Drawn at twice the size and averaged down:
// the reader's anti-aliasing of a dot's rim differs by a pixel here and there between a dot
// without length and one a hair long, which no eye sees at the page's size.
QImage read_back(QCustomPlot& plot) {
    testing::TempDir dir;
    const QString path = dir.file_path("chart.pdf");
    if (!test::write_bytes(path, pdf(plot))) return {};
    const QImage page = test::pdf_page_image(path, 1, 144);
    return page.scaled(page.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TEST(DotGraph, LooksAsTheGraphItReplaces) {
    struct Case {
        const char* drawn_by;
        QImage (*draw)(QCustomPlot&);
    };
    for (const Case& c : {Case{"Qt", render}, Case{"a PDF reader", read_back}}) {
        SCOPED_TRACE(c.drawn_by);
        const QImage dots = c.draw(*chart(true));
        const QImage graph = c.draw(*chart(false));
        ASSERT_FALSE(graph.isNull());
        ASSERT_EQ(dots.size(), graph.size());
        int inked = 0;
        int differing = 0;
        for (int y = 0; y < graph.height(); ++y) {
            for (int x = 0; x < graph.width(); ++x) {
                const QColor a = dots.pixelColor(x, y);
                const QColor b = graph.pixelColor(x, y);
                if (b != Qt::white) ++inked;
                const int distance = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                     std::abs(a.blue() - b.blue());
                if (distance > 96) ++differing;
            }
        }
        ASSERT_GT(inked, 5000);
        EXPECT_LT(differing, inked / 200) << "of " << inked << " inked pixels";
    }
}

TEST(DotGraph, TakesFewerBytesInAPdf) {
    const QByteArray dots = pdf(*chart(true));
    const QByteArray graph = pdf(*chart(false));
    EXPECT_LT(dots.size() * 4, graph.size() * 3) << dots.size() << " against " << graph.size();
}

}  // namespace
}  // namespace nivaro::test
