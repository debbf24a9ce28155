// The trend chart's points against the lab's limits, its non-detects, palette, legend and
// margins.
#include <qcustomplot.h>
#include <QApplication>
#include <QMouseEvent>
#include <QSet>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "gui/app/trend_chart.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

library::TrendPoint point(std::int64_t id, const std::string& label, const char* start,
                          double count, const char* shown) {
    library::TrendPoint p{id, label, start, count, 2};
    p.type = "E.Coli TC Fresh Water";
    p.shown = shown_count(CountKind::EColi, shown);
    return p;
}

Limit river() {
    Limit l;
    l.name = "River";
    l.type = "E.Coli TC Fresh Water";
    l.of(CountKind::EColi) = {5, 1000};
    return l;
}

// The widget position of point `i` of graph `g`.
QPoint pixel_of(QCPGraph* g, int i) {
    double x = 0, y = 0;
    g->coordsToPixels(g->dataMainKey(i), g->dataMainValue(i), x, y);
    return {int(std::lround(x)), int(std::lround(y))};
}

TEST(TrendLimits, LevelsAreLinesAndThePointsAboveThemAreRinged) {
    app::TrendChart trend;
    trend.resize(900, 320);
    trend.set_limits({river()});
    trend.set_points({point(1, "Site 3", "2024-05-17 10:00:00", 1, "\u2264 1"),
                      point(2, "Site 3", "2024-05-18 10:00:00", 9, "9"),
                      point(3, "Site 3", "2024-05-19 10:00:00", 2006, "2006"),
                      point(4, "Other", "2024-05-20 10:00:00", 3.7e6, "3.7e+06")});
    EXPECT_EQ(trend.series_count(), 2u);
    EXPECT_EQ(trend.level_lines(),
              (std::vector<QString>{"River: limit 1000", "River: action level 5"}));
    EXPECT_EQ(trend.judgements(),
              (std::vector<Judgement>{Judgement::Within, Judgement::AtAction, Judgement::OverLimit,
                                      Judgement::OverLimit}));
    // The levels are inside the axis range, with the points.
    const QCPRange y = trend.plot()->yAxis->range();
    EXPECT_LT(y.lower, 1);
    EXPECT_GT(y.upper, 3.7e6);
    // Rings: two over the limit, one at the action level, none in the legend.
    int ringed_over = 0, ringed_action = 0;
    for (int g = 0; g < trend.plot()->graphCount(); ++g) {
        QCPGraph* graph = trend.plot()->graph(g);
        const QCPScatterStyle style = graph->scatterStyle();
        if (style.shape() != QCPScatterStyle::ssCircle || style.size() < 10) continue;
        EXPECT_FALSE(trend.plot()->legend->hasItemWithPlottable(graph));
        (style.pen().color() == QColor(176, 0, 32) ? ringed_over : ringed_action) +=
            graph->dataCount();
    }
    EXPECT_EQ(ringed_over, 2);
    EXPECT_EQ(ringed_action, 1);

    // Without limits: no lines, nothing judged.
    trend.set_limits({});
    trend.set_points({point(1, "Site 3", "2024-05-17 10:00:00", 9, "9")});
    EXPECT_TRUE(trend.level_lines().empty());
    EXPECT_EQ(trend.judgements(), std::vector<Judgement>{Judgement::NotJudged});
}

// A non-detect is drawn apart, an open circle at its floor, and its tooltip says it found
// nothing; the first and last points stand clear of the frame.
TEST(TrendLimits, NonDetectsAreOpenCirclesAndThePointsStandClearOfTheFrame) {
    app::TrendChart trend;
    trend.resize(900, 320);
    trend.set_points({point(1, "Site 3", "2024-05-01 10:00:00", 1, "\u2264 1"),
                      point(2, "Site 3", "2024-06-01 10:00:00", 40, "40")});
    QCustomPlot* plot = trend.plot();
    trend.show();  // laid out as on screen
    QApplication::processEvents();
    plot->replot();
    ASSERT_GE(plot->graphCount(), 2);
    QCPGraph* series = plot->graph(0);
    QCPGraph* open = plot->graph(1);
    EXPECT_EQ(open->dataCount(), 1);
    EXPECT_EQ(open->scatterStyle().shape(), QCPScatterStyle::ssCircle);
    EXPECT_EQ(open->scatterStyle().brush().color(), QColor(Qt::white));
    EXPECT_EQ(open->dataMainValue(0), 1.0);

    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(plot->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
        return trend.hover_text().toStdString();
    };
    EXPECT_THAT(hover(pixel_of(series, 0)), HasSubstr("\u2264 1 (not detected)"));
    EXPECT_THAT(hover(pixel_of(series, 0)), Not(HasSubstr("count")));
    EXPECT_THAT(hover(pixel_of(series, 1)), HasSubstr("count 40"));

    const QRect frame = plot->axisRect()->rect();
    EXPECT_GT(pixel_of(series, 0).x(), frame.left() + 10);
    EXPECT_LT(pixel_of(series, 1).x(), frame.right() - 10);
    // The legend's frame lies wholly inside the widget.
    EXPECT_GT(plot->legend->outerRect().top(), 0);
}

// Ten labels get ten different colours and a legend; an eleventh label takes the legend away
// (past the palette colours would repeat).
TEST(TrendLimits, TenLabelsHaveTenColoursAndALegend) {
    app::TrendChart trend;
    trend.resize(900, 400);
    std::vector<library::TrendPoint> points;
    for (int i = 0; i < 11; ++i)
        points.push_back(
            point(i, "Site " + std::to_string(i), "2024-05-01 10:00:00", 10 + i, "10"));
    trend.set_points({points.begin(), points.begin() + 10});
    EXPECT_EQ(trend.series_count(), 10u);
    EXPECT_TRUE(trend.plot()->legend->visible());
    EXPECT_EQ(trend.plot()->legend->itemCount(), 10);
    QSet<QRgb> colours;
    for (int i = 0; i < trend.plot()->legend->itemCount(); ++i) {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(trend.plot()->legend->item(i));
        ASSERT_NE(item, nullptr);
        colours.insert(item->plottable()->pen().color().rgb());
    }
    EXPECT_EQ(colours.size(), 10);
    trend.set_points(points);
    EXPECT_FALSE(trend.plot()->legend->visible());
}

}  // namespace
}  // namespace nivaro::testing
