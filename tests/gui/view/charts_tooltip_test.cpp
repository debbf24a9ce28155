// Hover tooltips of the charts' points.
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "charts_fixture.hpp"
#include "gui/view/chart_colors.hpp"
#include "gui/view/chart_tooltip.hpp"

namespace nivaro::test {
namespace {

TEST(ChartTooltipText, FloatAndIntegerForms) {
    struct Case {
        bool integer;
        double x, y;
        const char* text;
    };
    const Case cases[] = {
        {false, 1.234, 0.25, "Elapsed(h): 1.23\nAbsorbance: 0.25"},
        {false, 2.0, 0.0, "Elapsed(h): 2.00\nAbsorbance: 0.0"},
        {false, 2.345, 35.0, "Elapsed(h): 2.35\nAbsorbance: 35.0"},   // 2.345 is stored above
        {false, 0.125, 1e-5, "Elapsed(h): 0.12\nAbsorbance: 1e-05"},  // tie to even
        {true, 3.0, 1234.5, "Elapsed(h): 3.00\nAbsorbance: 1234"},    // tie to even
        {true, 3.0, 1235.5, "Elapsed(h): 3.00\nAbsorbance: 1236"},
        {true, 0.5, -0.4, "Elapsed(h): 0.50\nAbsorbance: -0"},
    };
    for (const Case& c : cases) {
        const std::string text = c.integer
                                     ? view::annotation_int(c.x, c.y, "Elapsed(h)", "Absorbance")
                                     : view::annotation_float(c.x, c.y, "Elapsed(h)", "Absorbance");
        EXPECT_EQ(text, c.text);
    }
}

TEST(ChartTooltipText, BoxColourIsTheLightenedPointColour) {
    const QColor face = view::tooltip_face_color(view::chart_color("m"));
    EXPECT_NEAR(face.redF(), (0.75 + 2) / 3, 1e-3);
    EXPECT_NEAR(face.greenF(), 2.0 / 3, 1e-3);
    EXPECT_NEAR(face.blueF(), (0.75 + 2) / 3, 1e-3);
    EXPECT_NEAR(face.alphaF(), 0.7, 1e-3);
}

using ChartsHover = ChartsTest;

TEST_F(ChartsHover, HoveringAPointShowsItsValues) {
    draw(ecoli_header());
    auto* tip = main()->findChild<QLabel*>(QStringLiteral("chart_tooltip"));
    auto* adv_tip = adv()->findChild<QLabel*>(QStringLiteral("chart_tooltip"));
    ASSERT_TRUE(tip && adv_tip);
    EXPECT_FALSE(tip->isVisible());

    // Sample 40: t = 2.0 h, fluorescence 1200 (integer form).
    const QPointF fluo = main()->graph(0)->coordsToPixels(2.0, 1200.0);
    hover(main(), fluo.toPoint());
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->text(), "Elapsed(h): 2.00\nFluorescence (A.U.): 1200");

    // Absorbance 0.06 at 2.0 h (float form), on the right axis.
    const QPointF abs = main()->graph(1)->coordsToPixels(2.0, 0.06);
    hover(main(), abs.toPoint());
    EXPECT_EQ(tip->text(), "Elapsed(h): 2.00\nAbsorbance: 0.06");

    hover(main(), QPoint(2, 2));
    EXPECT_FALSE(tip->isVisible());

    // Advanced chart: temperature in float form, heater duty cycle in integer form.
    hover(adv(), adv()->graph(0)->coordsToPixels(2.0, 22.0).toPoint());
    EXPECT_EQ(adv_tip->text(), "Elapsed(h): 2.00\nTemperature (C): 22.0");
    hover(adv(), adv()->graph(1)->coordsToPixels(2.0, 80.0).toPoint());
    EXPECT_EQ(adv_tip->text(), "Elapsed(h): 2.00\nHeater Duty Cycle (%): 80");
}

// Moves the pointer through the window system to `pixel` of `w`, so that the widgets get
// their enter and leave events as on a screen.
void move_pointer(QWidget* w, QPoint pixel) {
    QTest::mouseMove(w->window()->windowHandle(), w->mapTo(w->window(), pixel));
}

TEST_F(ChartsHover, TooltipGoesWhenThePointerLeavesThePointTheChartOrTheWindow) {
    draw(ecoli_header());
    auto* tip = main()->findChild<QLabel*>(QStringLiteral("chart_tooltip"));
    auto* adv_tip = adv()->findChild<QLabel*>(QStringLiteral("chart_tooltip"));
    ASSERT_TRUE(tip && adv_tip);
    const QPoint on_main = main()->graph(0)->coordsToPixels(2.0, 1200.0).toPoint();
    const QPoint on_adv = adv()->graph(0)->coordsToPixels(2.0, 22.0).toPoint();

    move_pointer(main(), on_main);
    ASSERT_TRUE(tip->isVisible());
    move_pointer(main(), on_main + QPoint(0, 40));  // off the point, still on the chart
    EXPECT_FALSE(tip->isVisible());

    // A quick move straight onto a point of the other chart, then off both charts.
    move_pointer(main(), on_main);
    move_pointer(adv(), on_adv);
    EXPECT_FALSE(tip->isVisible());
    EXPECT_TRUE(adv_tip->isVisible());
    move_pointer(window.get(), QPoint(1, 1));  // the window's margin, beside the charts
    EXPECT_FALSE(adv_tip->isVisible());

    // Leaving the window: the chart under the pointer gets the leave; losing the focus too.
    for (QEvent::Type type : {QEvent::Leave, QEvent::WindowDeactivate}) {
        move_pointer(window.get(), QPoint(1, 1));  // a move to where it is is no move
        move_pointer(main(), on_main);
        ASSERT_TRUE(tip->isVisible());
        QEvent event(type);
        QApplication::sendEvent(main(), &event);
        EXPECT_FALSE(tip->isVisible()) << type;
    }
}

// After a zoom or a redraw the points move: a tooltip left on screen would show one point's
// values beside another point.
TEST_F(ChartsHover, TooltipGoesAtAZoomAndARedraw) {
    draw(ecoli_header());
    auto* tip = main()->findChild<QLabel*>(QStringLiteral("chart_tooltip"));
    ASSERT_TRUE(tip);
    const QPoint point = main()->graph(0)->coordsToPixels(2.0, 1200.0).toPoint();
    hover(main(), point);
    ASSERT_TRUE(tip->isVisible());
    charts->zoom_to(1.0, 3.0);
    EXPECT_FALSE(tip->isVisible());

    hover(main(), main()->graph(0)->coordsToPixels(2.0, 1200.0).toPoint());
    ASSERT_TRUE(tip->isVisible());
    charts->plot_markers(ecoli_header(), 2);
    EXPECT_FALSE(tip->isVisible());
}

}  // namespace
}  // namespace nivaro::test
