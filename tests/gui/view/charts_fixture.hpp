// A window with both charts, shown offscreen, and synthetic datasets to draw into it.
#pragma once

#include <gtest/gtest.h>

#include <qcustomplot.h>
#include <QWidget>

#include <memory>
#include <string>

#include "core/model/dataset.hpp"
#include "core/model/series.hpp"
#include "gui/view/dataset_charts.hpp"
#include "support/recorded_notes.hpp"

namespace nivaro::test {

// An E. coli / total coliform dataset ("1.6.35", firmware 1.28): devices times 2.50 h and
// 6.00 h; samples every 0.05 h from 0 to `hours` with fluorescence 1000 + 100 t, absorbance
// 0.08 - 0.01 t, temperature 20 + t and heater 100 - 10 t; samples 10 to 14 tilted.
Header ecoli_header();
SampleSeries linear_series(const Header& h, double hours = 8.0);

class ChartsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Draws and lays both charts out now (what the next idle moment would do).
    void draw(const Header& h, const SampleSeries& s, int count_floor = 2);
    void draw(const Header& h) { draw(h, linear_series(h)); }
    void settle();

    QCustomPlot* main() const { return charts->main_chart(); }
    QCustomPlot* adv() const { return charts->adv_chart(); }

    // Pixel of `hours` on the chart's x axis, at `height` (0 bottom, 1 top) of its plotting area.
    static QPoint at(QCustomPlot* chart, double hours, double height = 0.3);
    // Hours at the pixel the events will really carry.
    static double hours_at(QCustomPlot* chart, QPoint pixel);

    // A drag: press, two moves, release.
    static void drag(QCustomPlot* chart, QPoint from, QPoint to);
    static void hover(QWidget* w, QPoint pixel);

    nivaro::RecordedNotes notes;  // what the charts tell the console
    std::unique_ptr<QWidget> window;
    nivaro::view::DatasetCharts* charts = nullptr;
    std::unique_ptr<nivaro::view::DatasetCharts> owned;
};

// The names of a chart's legend entries, in order.
inline QStringList legend_names(QCustomPlot* chart) {
    QStringList names;
    for (int i = 0; i < chart->legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(chart->legend->item(i)))
            names << item->plottable()->name();
    return names;
}

}  // namespace nivaro::test
