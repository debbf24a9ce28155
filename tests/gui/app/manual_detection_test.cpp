// Arming, setting, cancelling and reverting a manual detection time.
#include <qcustomplot.h>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "gui/view/dataset_charts.hpp"
#include "gui/view/manual_detection.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the manual detection buttons of the main window and checks the stored header value, the
// button texts and what is enabled. Each test feeds a dataset, arms a change with a button click,
// then ends it by a chart press, a second click on the same button or a disconnect. While a change
// is armed, the other detection button and the dataset menu are disabled. A click on a button
// whose time is already manual reverts it instead of arming.
class ManualDetection : public WindowTest {
  protected:
    // Reads the first dataset's header afresh on each call. The placeholder keeps a missing key
    // apart from a stored "0.0", which the tests treat as different outcomes. The copy in h must
    // stay alive until the value is returned, since v points to its text.
    std::string stored(std::string_view k) {
        const Header h = header(0);
        const std::string* v = find_value(h, k);
        return v ? *v : "(absent)";
    }
    // Emits the chart's signal directly, so the hours arrive exactly as given, without the
    // rounding that a mouse position in pixels brings.
    void press_chart(Qt::MouseButton button, bool has_x, double hours) {
        emit window->charts().detection_pressed(button, has_x, hours);
    }
    QPushButton* fluo() { return window->button_detection_fluo(); }
    QPushButton* abs() { return window->button_detection_abs(); }
};

TEST_F(ManualDetection, ClickOnTheChartStoresTheNearestUnroundedSampleTime) {
    feed(dataset_text(ecoli_header(), 40, 1000));  // samples every 1000 s
    QTest::mouseClick(fluo(), Qt::LeftButton);
    EXPECT_EQ(fluo()->text(), "Please click on new detection time");
    EXPECT_TRUE(fluo()->isEnabled());
    EXPECT_FALSE(abs()->isEnabled());
    EXPECT_FALSE(window->dataset_optionmenu()->isEnabled());

    QCustomPlot* chart = window->charts().main_chart();
    // The axis must have its final range and size before coordToPixel, or the click would land on
    // another time.
    chart->replot(QCustomPlot::rpImmediateRefresh);
    // 0.3 h is 1080 s, so the nearest sample is 1000 s (0.2777... h), not 2000 s. The vertical
    // centre keeps the click inside the axis area.
    const QPoint at(int(chart->xAxis->coordToPixel(0.3)), chart->axisRect()->center().y());
    QTest::mouseClick(chart, Qt::LeftButton, {}, at);
    settle();

    EXPECT_EQ(stored(key::kFluoManual), "0.2777777777777778");  // 1000 s, not rounded
    EXPECT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    EXPECT_TRUE(fluo()->isEnabled());
    EXPECT_TRUE(abs()->isEnabled());
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    EXPECT_THAT(right_text(), HasSubstr("  Fluorescence (Manual): 0.28h\n"));

    // A second press is no longer a detection.
    QTest::mouseClick(chart, Qt::LeftButton, {}, at + QPoint(40, 0));
    EXPECT_EQ(stored(key::kFluoManual), "0.2777777777777778");

    // Reverting from the manual state.
    QTest::mouseClick(fluo(), Qt::LeftButton);
    // Reverting writes zero and leaves the key in the header.
    EXPECT_EQ(stored(key::kFluoManual), "0.0");
    EXPECT_EQ(fluo()->text(), "Set Manual Fluorescence Detection");
    EXPECT_THAT(right_text(), Not(HasSubstr("(Manual)")));
}

TEST_F(ManualDetection, OtherPressesAreIgnoredAndTiesGoToTheEarlierSample) {
    feed(dataset_text(ecoli_header(), 40, 900));  // samples every quarter hour
    QTest::mouseClick(abs(), Qt::LeftButton);
    press_chart(Qt::RightButton, true, 0.375);
    press_chart(Qt::LeftButton, false, 0.0);
    EXPECT_EQ(stored(key::kAbsManual), "(absent)");
    EXPECT_EQ(abs()->text(), "Please click on new detection time");
    // Samples lie 0.25 h apart, and 0.375 is exactly 0.125 from both neighbours. These values are
    // exact in binary, so this is a true tie.
    press_chart(Qt::LeftButton, true, 0.375);  // as near to 0.25 as to 0.5
    EXPECT_EQ(stored(key::kAbsManual), "0.25");
    EXPECT_EQ(abs()->text(), "Auto Absorbance Detection");
}

TEST_F(ManualDetection, PressingTheArmedButtonCancels) {
    feed(dataset_text(ecoli_header(), 40, 900));
    const std::string before = right_text();
    QTest::mouseClick(fluo(), Qt::LeftButton);
    QTest::mouseClick(fluo(), Qt::LeftButton);
    EXPECT_EQ(stored(key::kFluoManual), "0.0");  // created with 0
    EXPECT_EQ(fluo()->text(), "Set Manual Fluorescence Detection");
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    EXPECT_TRUE(abs()->isEnabled());
    // A stored zero counts as no manual time, so the summary reads as it did before arming.
    EXPECT_EQ(right_text(), before);
    // 1.0 h is a real sample time (3600 s), so a handler still connected would have stored it.
    press_chart(Qt::LeftButton, true, 1.0);
    EXPECT_EQ(stored(key::kFluoManual), "0.0");
}

TEST_F(ManualDetection, ArmedChangeStaysTheOnlyOneThroughRedraws) {
    feed(dataset_text(ecoli_header(), 40, 900));
    QTest::mouseClick(fluo(), Qt::LeftButton);
    // The redraw refreshes the controls too, and must not re-enable what arming switched off.
    emit window->charts().full_view_requested();  // a double click redraws everything
    EXPECT_FALSE(abs()->isEnabled());
    EXPECT_TRUE(fluo()->isEnabled());
    EXPECT_FALSE(window->dataset_optionmenu()->isEnabled());
    press_chart(Qt::LeftButton, true, 0.5);
    EXPECT_EQ(stored(key::kFluoManual), "0.5");
    EXPECT_TRUE(abs()->isEnabled());
}

TEST_F(ManualDetection, DisconnectEndsAnArmedChange) {
    feed(dataset_text(ecoli_header(), 40, 900));
    QTest::mouseClick(abs(), Qt::LeftButton);
    window->disconnect_serial();
    EXPECT_EQ(abs()->text(), "Set Manual Absorbance Detection");
    EXPECT_FALSE(abs()->isEnabled());
    EXPECT_FALSE(fluo()->isEnabled());
    EXPECT_FALSE(window->dataset_optionmenu()->isEnabled());
    press_chart(Qt::LeftButton, true, 0.5);  // no handler left

    // A new dataset after the disconnect must arm and store normally, with nothing left over from
    // the ended change.
    feed(dataset_text(ecoli_header(), 40, 900));
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    QTest::mouseClick(abs(), Qt::LeftButton);
    press_chart(Qt::LeftButton, true, 0.5);
    EXPECT_EQ(stored(key::kAbsManual), "0.5");
    EXPECT_EQ(abs()->text(), "Auto Absorbance Detection");
}

TEST_F(ManualDetection, DisconnectKeepsTheButtonsTextsOfManualTimes) {
    // The manual time comes with the header here, so the button text has to follow the data and
    // not a click.
    feed(dataset_text(with(ecoli_header(), "Fluorescence Detection(Manual)", "3.0"), 40, 900));
    ASSERT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    ASSERT_EQ(abs()->text(), "Set Manual Absorbance Detection");
    // Only an armed prompt is replaced on disconnect; a button that was not armed keeps its text
    // and is just disabled.
    window->disconnect_serial();
    EXPECT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    EXPECT_EQ(abs()->text(), "Set Manual Absorbance Detection");
    EXPECT_FALSE(fluo()->isEnabled());
    EXPECT_FALSE(abs()->isEnabled());
}

TEST_F(ManualDetection, PointerIsACrossOverTheMainChartWhileArmed) {
    feed(dataset_text(ecoli_header(), 40, 900));
    QWidget* chart = window->charts().main_chart();
    QWidget* adv = window->charts().adv_chart();
    const Qt::CursorShape normal = chart->cursor().shape();
    // If the usual pointer were already a cross, the checks below would prove nothing.
    ASSERT_NE(normal, Qt::CrossCursor);
    // Each way out of the armed state gives the pointer back.
    const std::function<void()> ends[] = {
        [&] { press_chart(Qt::LeftButton, true, 0.5); },     // a time is set
        [&] { QTest::mouseClick(fluo(), Qt::LeftButton); },  // cancelled
        [&] { window->disconnect_serial(); },
    };
    for (const auto& end : ends) {
        // A disabled menu means that no dataset is shown. Disconnect is last in the list, so this
        // feed is needed only if the order changes.
        if (!window->dataset_optionmenu()->isEnabled()) feed(dataset_text(ecoli_header(), 40, 900));
        // The first way out leaves a manual time, so on the second pass this click reverts it;
        // otherwise the next click would revert instead of arming.
        if (fluo()->text() != "Set Manual Fluorescence Detection")
            QTest::mouseClick(fluo(), Qt::LeftButton);  // back to automatic
        QTest::mouseClick(fluo(), Qt::LeftButton);
        ASSERT_EQ(fluo()->text(), "Please click on new detection time");
        EXPECT_EQ(chart->cursor().shape(), Qt::CrossCursor);
        EXPECT_NE(adv->cursor().shape(), Qt::CrossCursor);
        end();
        EXPECT_EQ(chart->cursor().shape(), normal);
    }
}

TEST_F(ManualDetection, AbsorbanceOnlyDatasetKeepsFluorescenceButtonOff) {
    feed(dataset_text(enterococci_header(), 40, 900));
    EXPECT_FALSE(fluo()->isEnabled());
    QTest::mouseClick(abs(), Qt::LeftButton);
    press_chart(Qt::LeftButton, true, 1.0);
    // Ending a change re-enables the buttons, but only those whose measurement the dataset has.
    // The same is checked again after the revert.
    EXPECT_FALSE(fluo()->isEnabled());
    EXPECT_THAT(right_text(), HasSubstr("  Absorbance (Manual): 1.0h\n"));
    QTest::mouseClick(abs(), Qt::LeftButton);
    EXPECT_FALSE(fluo()->isEnabled());
    EXPECT_TRUE(abs()->isEnabled());
}

}  // namespace
}  // namespace nivaro::testing
