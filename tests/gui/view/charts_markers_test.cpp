// Drawing a dataset: series, labels, legends and the detection markers of the main chart.
#include <QTest>

#include "charts_fixture.hpp"
#include "gui/view/chart_colors.hpp"
#include "gui/view/chart_marker_text.hpp"

namespace nivaro::test {
namespace {

using view::MarkerText;

// Checks the content of both charts after a dataset is drawn, reading it back from the QCustomPlot
// objects instead of from pixels. The tests start from ecoli_header(), change the header keys they
// are about, draw, and then look at graphs, legends, axes and marker items. Graphs are read by
// index, so the order in which the series are added matters here. Marker items are found by object
// name, and are looked up again after each new drawing rather than kept.
QStringList graph_names(QCustomPlot* chart) {
    QStringList names;
    for (int i = 0; i < chart->graphCount(); ++i) names << chart->graph(i)->name();
    return names;
}

// Both the type and the object name must match. The result is null when no child fits, which is
// how the tests state that a marker is absent.
template <typename T>
T* item(QCustomPlot* chart, const char* name) {
    return chart->findChild<T*>(QString::fromLatin1(name));
}

using ChartsDrawing = ChartsTest;

TEST_F(ChartsDrawing, LabelsBeforeAndAfterTheFirstDataset) {
    EXPECT_EQ(main()->yAxis->label(), "Fluorescence (A.U.)");
    EXPECT_EQ(main()->yAxis2->label(), "Absorbance");
    EXPECT_EQ(adv()->yAxis->label(), "Temperature (C)");
    EXPECT_EQ(adv()->yAxis2->label(), "Heater Duty Cycle (%)");
    EXPECT_FALSE(charts->has_dataset());

    draw(ecoli_header());
    EXPECT_TRUE(charts->has_dataset());
    EXPECT_EQ(main()->yAxis->label(), "Fluorescence (A.U.)");
    EXPECT_EQ(main()->yAxis2->label(), "Absorbance");
    EXPECT_EQ(main()->xAxis->label(), "Elapsed(h)");
    EXPECT_EQ(adv()->xAxis->label(), "Elapsed(h)");
    EXPECT_EQ(graph_names(main()), QStringList({"Fluorescence", "Absorbance"}));
    EXPECT_EQ(graph_names(adv()), QStringList({"Temperature", "Heater Duty Cycle"}));
    EXPECT_EQ(legend_names(main()), QStringList({"Fluorescence", "Absorbance"}));
    // Three legend entries but only two graphs: the tilt series is drawn as bars, which
    // QCustomPlot does not count as a graph.
    EXPECT_EQ(legend_names(adv()), QStringList({"Temperature", "Heater Duty Cycle", "Tilted"}));
    EXPECT_EQ(charts->x_range(), qMakePair(0.0, 8.0));

    // Colours: the type's fluorescence and absorbance colours, "y" and "indigo".
    EXPECT_EQ(main()->graph(0)->pen().color(), view::chart_color("m"));
    EXPECT_EQ(main()->graph(1)->pen().color(), QColor(255, 165, 0));
    // QColor compares components at 16 bits, so the expected colour is built from the same
    // fractions. An 8-bit 191 for 0.75 would not compare equal.
    EXPECT_EQ(adv()->graph(0)->pen().color(), QColor::fromRgbF(0.75f, 0.75f, 0.0f));
    EXPECT_EQ(adv()->graph(1)->pen().color(), QColor(75, 0, 130));
    // Points drawn with the line, all samples kept, the absorbance on the right axis.
    EXPECT_FALSE(main()->graph(0)->scatterStyle().isNone());
    // Samples are 0.05 h apart and both ends count: 8 / 0.05 + 1 = 161.
    EXPECT_EQ(main()->graph(0)->dataCount(), 161);
    EXPECT_EQ(main()->graph(1)->valueAxis(), main()->yAxis2);
    // Adaptive sampling thins points only while painting, so it does not conflict with the full
    // data count above.
    EXPECT_TRUE(main()->graph(0)->adaptiveSampling());
}

TEST_F(ChartsDrawing, ClearLeavesEmptyChartsAndIgnoresTheMouse) {
    draw(ecoli_header());
    charts->clear();
    settle();
    EXPECT_FALSE(charts->has_dataset());
    EXPECT_EQ(main()->graphCount(), 0);
    // Zero items means that the rubber band is gone as well, unlike a drawn chart without markers,
    // which still has that one.
    EXPECT_EQ(main()->itemCount(), 0);
    // Counts plottables, not graphs, so that leftover tilt bars would be noticed too.
    EXPECT_EQ(adv()->plottableCount(), 0);
    EXPECT_TRUE(main()->yAxis->label().isEmpty());
    EXPECT_TRUE(main()->xAxis->label().isEmpty());
    EXPECT_FALSE(main()->legend->visible());
    EXPECT_EQ(charts->x_range(), qMakePair(0.0, 1.0));
}

TEST_F(ChartsDrawing, MarkersOfTheDeviceTimes) {
    draw(ecoli_header());
    auto* ec_line = item<QCPItemLine>(main(), "ec_marker_line");
    auto* tc_line = item<QCPItemLine>(main(), "tc_marker_line");
    auto* ec_text = item<MarkerText>(main(), "ec_marker_text");
    auto* tc_text = item<MarkerText>(main(), "tc_marker_text");
    ASSERT_TRUE(ec_line && tc_line && ec_text && tc_text);

    // Full-height lines, 2 points wide, in the type's colours.
    EXPECT_DOUBLE_EQ(ec_line->start->key(), 2.5);
    // The y coordinates 0 and 1 are not fluorescence values but the bottom and top of the plotting
    // area, as the pixel checks below confirm.
    EXPECT_DOUBLE_EQ(ec_line->start->value(), 0.0);
    EXPECT_DOUBLE_EQ(ec_line->end->value(), 1.0);
    EXPECT_EQ(ec_line->pen().color(), view::chart_color("m"));
    // Two points at 100 pixels per inch and 72 points per inch: 2 * 100 / 72 = 2.78 pixels.
    EXPECT_NEAR(ec_line->pen().widthF(), 2 * 100.0 / 72, 1e-9);
    EXPECT_DOUBLE_EQ(tc_line->start->key(), 6.0);
    EXPECT_EQ(tc_line->pen().color(), QColor(255, 165, 0));
    const QRect area = main()->axisRect()->rect();
    // QRect::bottom() is the last pixel row, one less than top plus height, so the tolerance must
    // be more than one pixel.
    EXPECT_NEAR(ec_line->start->pixelPosition().y(), area.bottom(), 1.5);
    EXPECT_NEAR(ec_line->end->pixelPosition().y(), area.top(), 1.5);

    EXPECT_EQ(ec_text->text(), "2.50h\nE.Coli/100mL:120");
    EXPECT_EQ(tc_text->text(), "6.00h\nTotal Coliform/100mL: 4.6e+06");
    EXPECT_TRUE(ec_text->left_aligned());   // 2.5 < 0.45 * 8
    EXPECT_FALSE(tc_text->left_aligned());  // 6.0 is in the right 55 %
    EXPECT_DOUBLE_EQ(ec_text->anchor_x(), 2.5);
    EXPECT_DOUBLE_EQ(ec_text->anchor_height_fraction(), 0.75);
    EXPECT_DOUBLE_EQ(tc_text->anchor_height_fraction(), 0.59);
    EXPECT_EQ(ec_text->color(), view::chart_color("m"));
    EXPECT_EQ(tc_text->color(), QColor(255, 165, 0));

    // Stacking: series < overlay (lines, absorbance text) < legend < fluorescence text.
    const int legend = main()->legend->layer()->index();
    // A layer with a higher index is painted later and lies on top, so "greater" reads as "in
    // front of".
    EXPECT_GT(ec_line->layer()->index(), main()->graph(1)->layer()->index());
    EXPECT_GT(main()->graph(1)->layer()->index(), main()->graph(0)->layer()->index());
    EXPECT_LT(tc_text->layer()->index(), legend);
    EXPECT_GT(ec_text->layer()->index(), legend);
}

// Markers at close times (3.3 h and 3.28 h): the absorbance text goes below the fluorescence
// text instead of over it, at the report's size and in a small window alike; apart, it stays
// where it belongs.
TEST_F(ChartsDrawing, MarkerTextsAtCloseTimesDoNotOverlap) {
    Header h = ecoli_header();
    h["Detection E.Coli"] = "3.3";
    h["Detection T.C."] = "3.28";
    // The two anchors, at 0.75 and 0.59, are 0.16 of the plotting height apart. In a figure 1.6
    // inches high that is at most 0.16 * 1.6 = 0.256 inch, which makes the second size the tighter
    // case.
    for (const QSizeF inches : {QSizeF(6, 3), QSizeF(4, 1.6)}) {
        SCOPED_TRACE(inches.height());
        charts->set_figure_size_inches(inches);
        draw(h);
        auto* ec_text = item<MarkerText>(main(), "ec_marker_text");
        auto* tc_text = item<MarkerText>(main(), "tc_marker_text");
        ASSERT_TRUE(ec_text && tc_text);
        EXPECT_FALSE(ec_text->box().intersects(tc_text->box()))
            << ec_text->box().bottom() << " " << tc_text->box().top();
        // Pixel y grows downwards, so this asks for the absorbance text below the other one, not
        // merely apart from it. The 1e-9 lets the two edges touch despite rounding.
        EXPECT_GE(tc_text->box().top(), ec_text->box().bottom() - 1e-9);
    }
    // The figure size is still the small one from the last pass of the loop. The redraw shows that
    // a shift made for close times does not stay with the next drawing.
    draw(ecoli_header());  // 2.5 h and 6.0 h: each text at its own height
    auto* tc_text = item<MarkerText>(main(), "tc_marker_text");
    ASSERT_TRUE(tc_text);
    const QRect area = main()->axisRect()->rect();
    // The anchor fraction counts from the bottom while pixels count from the top, hence 1 - 0.59:
    // in an area 300 pixels high the text starts 123 pixels below the top.
    EXPECT_NEAR(tc_text->box().top(), area.top() + (1 - 0.59) * area.height(), 1.5);
}

TEST_F(ChartsDrawing, MarkerTextOnlyStrictlyInsideTheView) {
    struct Case {
        const char* time;
        bool has_text;
        bool left;
    };
    // The view is 0 to 8 h, so the alignment changes at 0.45 * 8 = 3.6 h; 3.50 and 3.70 lie on
    // either side of it.
    const Case cases[] = {
        {"0.00", false, false},  // left end of the view
        {"8.00", false, false},  // right end of the view
        {"3.50", true, true},   {"3.70", true, false},
        {"9.50", false, false},  // out of view: line only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Header h = ecoli_header();
        h["Detection E.Coli"] = c.time;
        draw(h);
        // The line is expected in each case, even at 9.50 h; only the text depends on the view.
        ASSERT_NE(item<QCPItemLine>(main(), "ec_marker_line"), nullptr);
        auto* text = item<MarkerText>(main(), "ec_marker_text");
        EXPECT_EQ(text != nullptr, c.has_text);
        if (text && c.has_text) {
            EXPECT_EQ(text->left_aligned(), c.left);
        }
    }
}

TEST_F(ChartsDrawing, NoMarkerForNotAvailableTimes) {
    Header h = ecoli_header();
    h["Detection E.Coli"] = "N/A";
    // Spaces around the value must not turn it into a time.
    h["Detection T.C."] = " N/A ";
    draw(h);
    EXPECT_EQ(main()->itemCount(), 1);  // only the hidden rubber band
    EXPECT_EQ(item<QCPItemLine>(main(), "ec_marker_line"), nullptr);
    EXPECT_EQ(item<QCPItemLine>(main(), "tc_marker_line"), nullptr);
}

TEST_F(ChartsDrawing, ManualTimeAndRebuiltMarkersKeepTheZoom) {
    Header h = ecoli_header();
    draw(h);
    charts->zoom_to(1.0, 5.0);
    // The header still holds the device's own time of 2.5 h; the manual time takes precedence over
    // it, as the line at 5.0 shows.
    h["Fluorescence Detection(Manual)"] = "5.0";
    // Only the markers are built again here, without a full draw, which is why the zoomed view of
    // 1 to 5 h has to survive.
    charts->plot_markers(h, 2);
    settle();
    EXPECT_EQ(charts->x_range(), qMakePair(1.0, 5.0));
    auto* ec_line = item<QCPItemLine>(main(), "ec_marker_line");
    ASSERT_NE(ec_line, nullptr);
    EXPECT_DOUBLE_EQ(ec_line->start->key(), 5.0);
    // At the right end of the zoomed view: no text; the absorbance marker (6 h) is out of view.
    EXPECT_EQ(item<MarkerText>(main(), "ec_marker_text"), nullptr);
    EXPECT_EQ(item<MarkerText>(main(), "tc_marker_text"), nullptr);
    ASSERT_NE(item<QCPItemLine>(main(), "tc_marker_line"), nullptr);

    // A third decimal shows the rounding in the text: 4.006 becomes "4.01h".
    h["Fluorescence Detection(Manual)"] = "4.006";
    charts->plot_markers(h, 2);
    auto* text = item<MarkerText>(main(), "ec_marker_text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("4.01h\nE.Coli/100mL: "));
    EXPECT_FALSE(text->left_aligned());  // 4.01 >= 1 + 0.45 * 4
}

TEST_F(ChartsDrawing, EnterococciDrawNoFluorescence) {
    Header h = ecoli_header();
    // The calibration selects the type, and with it the series, colours and label texts expected
    // below.
    h["Calibration"] = "1.6.43";
    h["Detection E.Coli"] = "3.00";
    h["E.Coli/100mL"] = "0";
    draw(h);
    EXPECT_EQ(graph_names(main()), QStringList({"Absorbance"}));
    EXPECT_EQ(legend_names(main()), QStringList({"Absorbance"}));
    EXPECT_TRUE(main()->yAxis->label().isEmpty());
    // With no fluorescence graph, index 0 is the absorbance here, not index 1 as in the other
    // tests.
    EXPECT_EQ(main()->graph(0)->pen().color(), QColor(64, 224, 208));
    // The fluorescence marker still comes, in the type's colour ("w"), its text in "m".
    auto* line = item<QCPItemLine>(main(), "ec_marker_line");
    auto* text = item<MarkerText>(main(), "ec_marker_text");
    ASSERT_TRUE(line && text);
    EXPECT_EQ(line->pen().color(), QColor(255, 255, 255));
    // This type has no name for the fluorescence count, so the second line starts with the colon.
    EXPECT_EQ(text->text(), "3.00h\n:0");
    EXPECT_EQ(text->color(), view::chart_color("m"));
}

TEST_F(ChartsDrawing, UnknownCalibrationDrawsNoMainSeriesOrMarkers) {
    Header h = ecoli_header();
    h["Calibration"] = "9.9.99";
    draw(h);
    EXPECT_EQ(main()->graphCount(), 0);
    EXPECT_FALSE(main()->legend->visible());
    EXPECT_EQ(item<QCPItemLine>(main(), "ec_marker_line"), nullptr);
    // The advanced chart does not depend on the calibration and keeps both its series.
    EXPECT_EQ(adv()->graphCount(), 2);
}

TEST_F(ChartsDrawing, EmptyAndSingleSampleDatasets) {
    Header h = ecoli_header();
    draw(h, SampleSeries{});
    // A dataset without samples still counts as a dataset, unlike the state after clear(),
    // although both show the default view of 0 to 1 h.
    EXPECT_TRUE(charts->has_dataset());
    EXPECT_EQ(charts->x_range(), qMakePair(0.0, 1.0));
    EXPECT_EQ(main()->graphCount(), 0);
    EXPECT_EQ(adv()->plottableCount(), 0);
    // Zooming an empty dataset keeps the y ranges.
    const QCPRange y = main()->yAxis->range();
    charts->zoom_to(0.2, 0.8);
    EXPECT_EQ(main()->yAxis->range(), y);

    // An end time of 0.0 leaves just the sample at 0 h.
    SampleSeries one = linear_series(h, 0.0);
    ASSERT_EQ(one.size(), 1u);
    draw(h, one);
    const auto r = charts->x_range();
    // One sample gives a range of no width, so the view is widened by 0.05 h on each side.
    EXPECT_NEAR(r.first, -0.05, 1e-12);
    EXPECT_NEAR(r.second, 0.05, 1e-12);
    EXPECT_EQ(main()->graph(0)->dataCount(), 1);
    // The single fluorescence value is 1000 + 100 * 0 = 1000 and must lie strictly inside the y
    // range.
    EXPECT_LT(main()->yAxis->range().lower, 1000);
    EXPECT_GT(main()->yAxis->range().upper, 1000);
}

TEST_F(ChartsDrawing, TitleIsTheStartTime) {
    draw(ecoli_header());
    // The lookup is by type alone, without an object name, so it returns the first text element
    // found in the chart.
    auto* title = main()->findChild<QCPTextElement*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "2024/05/17 15:59:02");
    ASSERT_NE(adv()->findChild<QCPTextElement*>(), nullptr);
    EXPECT_EQ(adv()->findChild<QCPTextElement*>()->text(), "2024/05/17 15:59:02");
}

}  // namespace
}  // namespace nivaro::test
