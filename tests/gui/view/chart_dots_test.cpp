// A series on a page: drawn in fewer bytes than QCustomPlot's own graph, and looking the
// same.
#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QBuffer>
#include <QImage>
#include <QPdfWriter>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include "gui/view/chart_dots.hpp"

namespace nivaro::test {
namespace {

// A noisy curve with a gap, as a dataset's samples give it.
void add_samples(QCPGraph* graph) {
    QVector<double> keys;
    QVector<double> values;
    // The keys run from 0 to 14.9925 in steps of 0.0075. The noise is a remainder from 0 to 12
    // times 3, not a random number, so both charts get identical data; for i = 1 the remainder is
    // 2, which adds 6.
    for (int i = 0; i < 2000; ++i) {
        keys.append(i * 0.0075);
        values.append(i == 1000 ? std::numeric_limits<double>::quiet_NaN()
                                : 1000 + 400 * std::sin(i / 200.0) + (i * 7919 % 13) * 3.0);
    }
    // The last argument says that the keys are already sorted, so they must be appended in
    // ascending order.
    graph->setData(keys, values, true);
    graph->setPen(QPen(QColor(190, 0, 190), 1.3));
    graph->setScatterStyle(QCPScatterStyle(
        QCPScatterStyle::ssDot, QPen(QColor(190, 0, 190), 4.2, Qt::SolidLine, Qt::RoundCap),
        Qt::NoBrush, 4.2));
}

std::unique_ptr<QCustomPlot> chart(bool dots) {
    auto plot = std::make_unique<QCustomPlot>();
    // The graph registers itself with the plot that owns the axes, and that plot deletes it.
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
        // The painter is destroyed before the writer at the end of this block, which completes the
        // document. Reading the buffer any earlier would give a truncated PDF.
        QPdfWriter writer(&buffer);
        // At 72 dots per inch one unit is one point, so the plot covers 500 by 250 points.
        writer.setResolution(72);
        QCPPainter painter(&writer);
        painter.setMode(QCPPainter::pmVectorized);
        plot.toPainter(&painter, 500, 250);
    }
    return buffer.data();
}

TEST(DotGraph, LooksAsTheGraphItReplaces) {
    const QImage dots = render(*chart(true));
    const QImage graph = render(*chart(false));
    int inked = 0;
    int differing = 0;
    for (int y = 0; y < graph.height(); ++y) {
        for (int x = 0; x < graph.width(); ++x) {
            const QColor a = dots.pixelColor(x, y);
            const QColor b = graph.pixelColor(x, y);
            if (b != Qt::white) ++inked;
            const int distance = std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                 std::abs(a.blue() - b.blue());
            // The sum over three channels tolerates slight differences in edge smoothing. The
            // series colour against white gives 65 + 255 + 65 = 385, so a missing dot counts.
            if (distance > 96) ++differing;
        }
    }
    // Two blank images would agree perfectly, so the reference must have enough ink before the
    // half percent limit means anything.
    ASSERT_GT(inked, 10000);
    EXPECT_LT(differing, inked / 200) << "of " << inked << " inked pixels";
}

TEST(DotGraph, TakesFewerBytesInAPdf) {
    const QByteArray dots = pdf(*chart(true));
    const QByteArray graph = pdf(*chart(false));
    // Less than three quarters of the size, written as products to stay in whole numbers.
    EXPECT_LT(dots.size() * 4, graph.size() * 3) << dots.size() << " against " << graph.size();
}

}  // namespace
}  // namespace nivaro::test
