// Zooming both charts with the mouse: drags, the rubber band, the double click, legend drags
// and the presses manual detection listens to.
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "charts_fixture.hpp"
#include "core/model/series_queries.hpp"

namespace nivaro::test {
namespace {

QCPItemRect* band(QCustomPlot* chart) {
    return chart->findChild<QCPItemRect*>(QStringLiteral("rubber_band"));
}

QCPRange padded(const std::vector<double>& values, const SampleSeries& s, double lo, double hi,
                double offset) {
    const auto r = get_min_max_w_offset(values, s.l_elapsed_r, lo, hi, offset);
    EXPECT_TRUE(r.has_value());
    return r ? QCPRange(r->first, r->second) : QCPRange();
}

class ChartsZoom : public ChartsTest {
  protected:
    void SetUp() override {
        ChartsTest::SetUp();
        series = linear_series(header);
        draw(header, series);
    }
    void expect_full_view() {
        EXPECT_EQ(charts->x_range(), qMakePair(0.0, 8.0));
        EXPECT_EQ(adv()->xAxis->range(), QCPRange(0, 8));
    }
    Header header = ecoli_header();
    SampleSeries series;
};

TEST_F(ChartsZoom, DragZoomsBothChartsToTheRoundedWindow) {
    QSignalSpy zoomed(charts, &view::DatasetCharts::zoomed);
    const QPoint from = at(main(), 2.34), to = at(main(), 5.66);
    ASSERT_NEAR(hours_at(main(), from), 2.34, 0.01);
    ASSERT_NEAR(hours_at(main(), to), 5.66, 0.01);

    QTest::mousePress(main(), Qt::LeftButton, {}, from);
    QTest::mouseMove(main(), to);
    // The band runs from the exact press position to the pointer, in the main chart only.
    ASSERT_TRUE(band(main()) && band(adv()));
    EXPECT_TRUE(band(main())->visible());
    EXPECT_FALSE(band(adv())->visible());
    EXPECT_DOUBLE_EQ(band(main())->topLeft->key(), hours_at(main(), from));
    EXPECT_DOUBLE_EQ(band(main())->bottomRight->key(), hours_at(main(), to));
    EXPECT_DOUBLE_EQ(band(main())->topLeft->value(), 1.0);
    EXPECT_DOUBLE_EQ(band(main())->bottomRight->value(), 0.0);
    QTest::mouseRelease(main(), Qt::LeftButton, {}, to);

    EXPECT_EQ(charts->x_range(), qMakePair(2.3, 5.7));
    EXPECT_EQ(adv()->xAxis->range(), QCPRange(2.3, 5.7));
    EXPECT_EQ(main()->yAxis->range(), padded(series.l_fluorescence, series, 2.3, 5.7, 0.1));
    EXPECT_EQ(main()->yAxis2->range(), padded(series.l_absorbance, series, 2.3, 5.7, 0.15));
    EXPECT_EQ(adv()->yAxis->range(), padded(series.l_temperature, series, 2.3, 5.7, 0.1));
    EXPECT_EQ(adv()->yAxis2->range(), padded(series.l_heaterDC, series, 2.3, 5.7, 0.15));
    // Fluorescence 1000 + 100 t over the samples 2.3 .. 5.7 h, padded by 10 %.
    EXPECT_NEAR(main()->yAxis->range().lower, 1230 - 34, 1e-6);
    EXPECT_NEAR(main()->yAxis->range().upper, 1570 + 34, 1e-6);
    // The tilt overlay keeps 0 .. 1; the bands are hidden again.
    EXPECT_EQ(adv()->axisRect()->axis(QCPAxis::atRight, 1)->range(), QCPRange(0, 1));
    EXPECT_FALSE(band(main())->visible());
    ASSERT_EQ(zoomed.count(), 1);
    EXPECT_EQ(zoomed.at(0).at(0).toDouble(), 2.3);
    EXPECT_EQ(zoomed.at(0).at(1).toDouble(), 5.7);
}

TEST_F(ChartsZoom, DragToTheLeftOnTheAdvancedChartZoomsTheSameWindow) {
    const QPoint from = at(adv(), 5.66), to = at(adv(), 2.34);
    QTest::mousePress(adv(), Qt::LeftButton, {}, from);
    QTest::mouseMove(adv(), to);
    // Dragging left: negative width, the band extends left of the start.
    EXPECT_TRUE(band(adv())->visible());
    EXPECT_FALSE(band(main())->visible());
    EXPECT_LT(band(adv())->bottomRight->key(), band(adv())->topLeft->key());
    QTest::mouseRelease(adv(), Qt::LeftButton, {}, to);
    EXPECT_EQ(charts->x_range(), qMakePair(2.3, 5.7));
    EXPECT_EQ(adv()->xAxis->range(), QCPRange(2.3, 5.7));
}

TEST_F(ChartsZoom, EndsRoundingToTheSameTenthDoNotZoom) {
    QSignalSpy zoomed(charts, &view::DatasetCharts::zoomed);
    drag(main(), at(main(), 2.31), at(main(), 2.34));
    QTest::mouseClick(main(), Qt::LeftButton, {}, at(main(), 4.0));
    expect_full_view();
    EXPECT_EQ(zoomed.count(), 0);
    EXPECT_FALSE(band(main())->visible());
}

TEST_F(ChartsZoom, ReleaseOutsideThePlottingArea) {
    const int w = main()->width();
    const int below = main()->axisRect()->rect().bottom() + 30;
    // Right side margin: the visible right end.
    QPoint right(w - 20, at(main(), 1).y());
    ASSERT_FALSE(main()->axisRect()->rect().contains(right));
    drag(main(), at(main(), 2.0), right);
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 8.0));
    // Left side margin: the visible left end.
    drag(main(), at(main(), 5.0), QPoint(10, at(main(), 1).y()));
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 5.0));
    // Below the plotting area, away from both side margins: no zoom.
    drag(main(), at(main(), 3.0), QPoint(w / 2, below));
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 5.0));
    // A press outside the plotting area starts no drag.
    drag(main(), QPoint(w / 2, below), at(main(), 4.0));
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 5.0));
}

TEST_F(ChartsZoom, DoubleClickAsksForTheFullView) {
    QSignalSpy full(charts, &view::DatasetCharts::full_view_requested);
    // The owner answers with a new drawing of the dataset.
    QObject::connect(charts, &view::DatasetCharts::full_view_requested,
                     [&] { charts->plot(header, series, 2); });
    charts->zoom_to(2.0, 3.0);
    QTest::mouseDClick(main(), Qt::LeftButton, {}, at(main(), 2.5));
    QTest::mouseRelease(main(), Qt::LeftButton, {}, at(main(), 2.9));
    EXPECT_EQ(full.count(), 1);
    expect_full_view();
    QTest::mouseDClick(adv(), Qt::LeftButton, {}, at(adv(), 4.0));
    QTest::mouseRelease(adv(), Qt::LeftButton, {}, at(adv(), 6.0));
    EXPECT_EQ(full.count(), 2);
    expect_full_view();
}

TEST_F(ChartsZoom, LegendDragMovesTheLegendAndNeverZooms) {
    QSignalSpy zoomed(charts, &view::DatasetCharts::zoomed);
    for (QCustomPlot* chart : {main(), adv()}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        ASSERT_TRUE(chart->legend->visible());
        const QRect before = chart->legend->outerRect();
        const QPoint grab = before.center();
        const QPoint drop =
            grab + QPoint(chart->axisRect()->rect().center().x() > grab.x() ? 150 : -150, 80);
        QTest::mousePress(chart, Qt::LeftButton, {}, grab);
        QTest::mouseMove(chart, drop);
        EXPECT_FALSE(band(chart)->visible());
        QTest::mouseRelease(chart, Qt::LeftButton, {}, drop);
        settle();
        EXPECT_EQ(chart->legend->outerRect().topLeft(), before.topLeft() + (drop - grab));
        expect_full_view();
        // The legend stays where it was put at the next redraw, and a later drag zooms again.
        settle();
        EXPECT_EQ(chart->legend->outerRect().topLeft(), before.topLeft() + (drop - grab));
    }
    EXPECT_EQ(zoomed.count(), 0);
    drag(main(), at(main(), 1.0), at(main(), 2.0));
    EXPECT_EQ(charts->x_range(), qMakePair(1.0, 2.0));
}

TEST_F(ChartsZoom, TheLegendIsPlacedWhereItCoversNoPoint) {
    for (QCustomPlot* chart : {main(), adv()}) {
        SCOPED_TRACE(chart->objectName().toStdString());
        const QRect legend = chart->legend->outerRect();
        EXPECT_TRUE(chart->axisRect()->rect().contains(legend));
        for (int g = 0; g < chart->graphCount(); ++g)
            for (const QCPGraphData& p : *chart->graph(g)->data())
                EXPECT_FALSE(
                    legend.contains(chart->graph(g)->coordsToPixels(p.key, p.value).toPoint()));
    }
}

TEST_F(ChartsZoom, NoDatasetNoChange) {
    charts->clear();
    settle();
    QSignalSpy full(charts, &view::DatasetCharts::full_view_requested);
    QSignalSpy detection(charts, &view::DatasetCharts::detection_pressed);
    charts->set_detection_armed(true);
    drag(main(), at(main(), 0.2), at(main(), 0.8));
    QTest::mouseDClick(main(), Qt::LeftButton, {}, at(main(), 0.5));
    EXPECT_EQ(charts->x_range(), qMakePair(0.0, 1.0));
    EXPECT_EQ(full.count(), 0);
    EXPECT_EQ(detection.count(), 0);
    EXPECT_EQ(band(main()), nullptr);
}

TEST_F(ChartsZoom, ArmedDetectionSeesEveryMainChartPress) {
    QSignalSpy detection(charts, &view::DatasetCharts::detection_pressed);
    QTest::mouseClick(main(), Qt::LeftButton, {}, at(main(), 3.0));
    EXPECT_EQ(detection.count(), 0);  // not armed

    charts->set_detection_armed(true);
    const QPoint inside = at(main(), 3.0);
    QTest::mouseClick(main(), Qt::RightButton, {}, inside);
    QTest::mouseClick(main(), Qt::LeftButton, {}, QPoint(main()->width() / 2, 2));
    QTest::mouseClick(adv(), Qt::LeftButton, {}, at(adv(), 3.0));
    ASSERT_EQ(detection.count(), 2);
    EXPECT_EQ(detection.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
    EXPECT_TRUE(detection.at(0).at(1).toBool());
    EXPECT_DOUBLE_EQ(detection.at(0).at(2).toDouble(), hours_at(main(), inside));
    EXPECT_FALSE(detection.at(1).at(1).toBool());

    // The zoom goes on as usual: a drag that sets a detection time also zooms.
    drag(main(), at(main(), 1.0), at(main(), 3.0));
    EXPECT_EQ(detection.count(), 3);
    EXPECT_EQ(charts->x_range(), qMakePair(1.0, 3.0));
}

TEST_F(ChartsZoom, WindowWithoutSamplesKeepsTheYRanges) {
    Header h = header;
    SampleSeries sparse;
    for (double t : {0.0, 1.0, 4.0}) {
        sparse.l_elapsed_r.push_back(t);
        sparse.l_elapsed_h.push_back(t);
        sparse.l_fluorescence.push_back(100 * t);
        sparse.l_absorbance.push_back(t);
        sparse.l_temperature.push_back(t);
        sparse.l_heaterDC.push_back(t);
        sparse.l_tilted.push_back(0);
    }
    draw(h, sparse);
    const QCPRange y = main()->yAxis->range();
    drag(main(), at(main(), 2.0), at(main(), 3.0));
    EXPECT_EQ(charts->x_range(), qMakePair(2.0, 3.0));
    EXPECT_EQ(main()->yAxis->range(), y);
    EXPECT_FALSE(band(main())->visible());
    // The state is idle again: the next drag zooms normally.
    drag(main(), at(main(), 2.1), at(main(), 2.9));
    EXPECT_EQ(charts->x_range(), qMakePair(2.1, 2.9));
}

TEST_F(ChartsZoom, FlatSeriesRanges) {
    SampleSeries s = series;
    std::fill(s.l_fluorescence.begin(), s.l_fluorescence.end(), 5.0);
    std::fill(s.l_temperature.begin(), s.l_temperature.end(), -3.0);
    std::fill(s.l_heaterDC.begin(), s.l_heaterDC.end(), -1.0);
    draw(header, s);
    charts->zoom_to(1.0, 2.0);
    // (5 + 1) * 1 %.
    EXPECT_NEAR(main()->yAxis->range().lower, 4.94, 1e-12);
    EXPECT_NEAR(main()->yAxis->range().upper, 5.06, 1e-12);
    // A fallback offset of 0 or less would give an empty or inverted range: widened by 1 %.
    EXPECT_NEAR(adv()->yAxis->range().lower, -3.03, 1e-12);
    EXPECT_NEAR(adv()->yAxis->range().upper, -2.97, 1e-12);
    EXPECT_NEAR(adv()->yAxis2->range().lower, -1.01, 1e-12);
    EXPECT_NEAR(adv()->yAxis2->range().upper, -0.99, 1e-12);
}

// A press and release a few pixels apart is a click: the hand's jitter while placing a manual
// time (here 10 pixels, 5.0 to 5.3 h at this width and more) must not zoom; a longer drag does.
TEST_F(ChartsZoom, JitterIsAClickNotAZoom) {
    QSignalSpy zoomed(charts, &view::DatasetCharts::zoomed);
    const QPoint from = at(main(), 5.0);
    for (const QPoint jitter : {QPoint(10, 0), QPoint(-8, 6), QPoint(12, -12)}) {
        SCOPED_TRACE(jitter.x());
        ASSERT_NE(std::round(hours_at(main(), from) * 10),
                  std::round(hours_at(main(), from + jitter) * 10));
        QTest::mousePress(main(), Qt::LeftButton, {}, from);
        QTest::mouseMove(main(), from + jitter);
        QTest::mouseRelease(main(), Qt::LeftButton, {}, from + jitter);
        expect_full_view();
        EXPECT_FALSE(band(main())->visible());
    }
    EXPECT_EQ(zoomed.count(), 0);
    drag(main(), from, from + QPoint(40, 0));
    EXPECT_EQ(zoomed.count(), 1);
}

}  // namespace
}  // namespace nivaro::test
