// The calibration dialog and the label editor, driven from the panes' Edit buttons.
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <functional>

#include "gui/view/calibration_dialog.hpp"
#include "gui/view/summary_panes.hpp"
#include "support/when_open.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// These are the full texts that the dialog and the panes show. The calibration edit in a dataset's
// header holds just the version in front, such as 1.6.41.
const std::string kRiver = "1.6.40 (E.Coli TC River - Plastic v2 (KT2024))";
const std::string kSea = "1.6.41 (E.Coli TC Seawater - Plastic v2 (KT2024))";

using test::when_open;

// The mark " (Default)" follows the dataset's own calibration, while the preselection follows the
// edit if there is one. Own 1.6.40 with edit 1.6.41 marks the first button but selects the second.
// An own version that is not among the choices, such as 1.6.35, marks nothing here and selects the
// first.
TEST(CalibrationDialog, MarksTheOwnCalibrationAndPreselects) {
    struct Case {
        const char* own;
        const char* edit;
        int selected;
        const char* first_text;
    } cases[] = {
        {"1.6.40", "", 0, "1.6.40 (E.Coli TC River - Plastic v2 (KT2024)) (Default)"},
        {"1.6.40", "1.6.41", 1, "1.6.40 (E.Coli TC River - Plastic v2 (KT2024)) (Default)"},
        {"1.6.35", "", 0, "1.6.40 (E.Coli TC River - Plastic v2 (KT2024))"},
        {"1.6.41", "", 1, "1.6.40 (E.Coli TC River - Plastic v2 (KT2024))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.own) + " / " + c.edit);
        view::CalibrationDialog dialog(nullptr, "Calibration Menu",
                                       "Select calibration:", {kRiver, kSea}, c.own, c.edit);
        ASSERT_EQ(dialog.radio_buttons().size(), 2);
        EXPECT_EQ(dialog.radio_buttons()[0]->text().toStdString(), c.first_text);
        EXPECT_EQ(dialog.selection(), c.selected);
        // The choices come back without the " (Default)" mark, which belongs to the button's text
        // alone.
        EXPECT_EQ(dialog.choices(), (std::vector<std::string>{kRiver, kSea}));
    }
    view::CalibrationDialog dialog(nullptr, "Calibration Menu",
                                   "Select calibration:", {kRiver, kSea}, "1.6.40", "");
    // The dialog must be shown before positions are compared, because the layout gives the buttons
    // their final geometry then.
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Calibration Menu");
    // Default, 10 pixels, Cancel, then Submit at the right: the default button (Enter).
    EXPECT_LT(dialog.default_button()->x(), dialog.cancel_button()->x());
    EXPECT_LT(dialog.cancel_button()->x(), dialog.submit_button()->x());
    // QRect::right() is the last pixel inside the rectangle, hence the extra 1. If Default covers
    // pixels 0 to 79 and Cancel starts at 90, the gap is 90 - 79 - 1 = 10.
    EXPECT_EQ(
        dialog.cancel_button()->geometry().left() - dialog.default_button()->geometry().right() - 1,
        10);
    EXPECT_TRUE(dialog.submit_button()->isDefault());
    EXPECT_FALSE(dialog.default_button()->isDefault());
}

using DatasetEdits = WindowTest;

TEST_F(DatasetEdits, SubmitOverridesAndDefaultRemovesTheCalibration) {
    feed(dataset_text(ecoli_header(), 60));
    QRect placed;
    // The handler is registered before the click, because the click does not return until the
    // modal dialog is closed. The frame is recorded inside it, while the dialog is still open.
    when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
        placed = d->frameGeometry();
        EXPECT_EQ(d->windowTitle(), "Calibration Menu");
        EXPECT_FALSE(d->findChildren<QLabel*>().isEmpty());
        EXPECT_EQ(d->findChildren<QLabel*>().first()->text(), "Select calibration:");
        EXPECT_EQ(d->selection(), 0);
        d->radio_buttons()[1]->click();
        QTest::mouseClick(d->submit_button(), Qt::LeftButton);
    });
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    const std::string console = ::testing::internal::GetCapturedStdout();
    settle();
    EXPECT_THAT(console, HasSubstr("Selected:" + kSea + "\n"));
    // The console and the pane show the full calibration text, but the header stores the version
    // alone.
    EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "1.6.41");
    EXPECT_THAT(left_text(), HasSubstr("  Calibration (new): " + kSea));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    const QRect root = window->frameGeometry();
    // The dialog opens a third of the way into the window. For a 900 by 600 window whose frame
    // starts at (100, 50) that is (400, 250).
    EXPECT_EQ(placed.topLeft(),
              QPoint(root.x() + window->width() / 3, root.y() + window->height() / 3));

    // The override is preselected next time; Default removes it.
    when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
        EXPECT_EQ(d->selection(), 1);
        QTest::mouseClick(d->default_button(), Qt::LeftButton);
    });
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "");
    EXPECT_THAT(left_text(), HasSubstr("  Calibration: " + kRiver));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DatasetEdits, SubmittingTheDefaultChoiceActsAsDefault) {
    // The dataset arrives with an override already in its header, so the test begins in the edited
    // state without opening the dialog first.
    feed(dataset_text(with(ecoli_header(), "Calibration Edit", "1.6.41"), 60));
    const std::string edited_right = right_text();
    when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
        d->radio_buttons()[0]->click();  // the one marked " (Default)"
        QTest::mouseClick(d->submit_button(), Qt::LeftButton);
    });
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    settle();
    // Submitting the marked choice removes the override instead of storing 1.6.40 as one. The
    // result on the right is then computed with the dataset's own calibration again.
    EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "");
    EXPECT_THAT(right_text(), HasSubstr("E.Coli/100mL: 2006 (Auto)"));
    EXPECT_NE(right_text(), edited_right);
}

// The list of choices can be empty for two reasons, an incubator version that nothing fits or an
// unknown calibration, and the dialog names the one that applies. Default stays enabled in both
// cases.
TEST_F(DatasetEdits, WithoutChoicesTheDialogSaysWhyAndSubmitIsOff) {
    struct Case {
        const char* key;
        const char* value;
        const char* reason;
    } cases[] = {
        {"Incubator Version", "9.0", "No calibration fits this dataset's incubator version (9.0)"},
        {"Calibration", "9.9.99",
         "This dataset's calibration (9.9.99) is unknown: Please update Downloader app"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        feed(dataset_text(with(ecoli_header(), c.key, c.value), 60));
        EXPECT_TRUE(window->panes().calib_list().empty());
        bool still_open = false;
        when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
            EXPECT_TRUE(d->radio_buttons().isEmpty());
            ASSERT_NE(d->no_choice_label(), nullptr);
            EXPECT_EQ(d->no_choice_label()->text(), c.reason);
            EXPECT_TRUE(d->no_choice_label()->isVisible());
            EXPECT_FALSE(d->submit_button()->isEnabled());
            EXPECT_TRUE(d->default_button()->isEnabled());
            QTest::mouseClick(d->submit_button(), Qt::LeftButton);
            // Read after the click on the disabled Submit button, this shows that the click did
            // not close the dialog. It starts as false, so the check below also fails if the
            // dialog never opened.
            still_open = d->isVisible();
            d->reject();  // the window frame's close button
        });
        QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
        EXPECT_TRUE(still_open);
        EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "");
        window->disconnect_serial();
    }
    // With choices there is no such line and Submit works.
    view::CalibrationDialog dialog(nullptr, "Calibration Menu", "Select calibration:", {kRiver},
                                   "1.6.40", "");
    EXPECT_EQ(dialog.no_choice_label(), nullptr);
    EXPECT_TRUE(dialog.submit_button()->isEnabled());
}

TEST_F(DatasetEdits, LabelEditorStoresNonEmptyAnswers) {
    feed(dataset_text(with(ecoli_header(), "Label", "river A"), 60));
    // Runs one round of the editor: it reads the stored label, checks that the editor opens with
    // it, enters the text, then accepts or cancels. The label is read before the click, since the
    // handler needs the value from before the change.
    auto answer = [&](const QString& text, bool accept) {
        // The editor opens with the label as it stands.
        const QString current =
            QString::fromStdString(std::string(text_or_empty(header(0), key::kLabel)));
        // Capturing by value gives the handler its own copies of the text, the expected label and
        // the accept flag.
        when_open<QInputDialog>([=](QInputDialog* d) {
            EXPECT_EQ(d->windowTitle(), "Set label");
            EXPECT_EQ(d->labelText(), "Label:");
            EXPECT_EQ(d->textValue(), current);
            d->setTextValue(text);
            accept ? d->accept() : d->reject();
        });
        QTest::mouseClick(window->panes().label_edit_button(), Qt::LeftButton);
        settle();
    };
    ASSERT_EQ(text_or_empty(header(0), key::kLabel), "river A");
    answer("   ", true);  // blanks only are a label too
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "   ");
    // The four blanks after the colon are one separator and the three blanks of the label, which
    // are kept untrimmed.
    EXPECT_THAT(left_text(), HasSubstr("  Label:    \n"));
    // An accepted empty answer changes nothing, so the label of three blanks stays and the editor
    // can't be used to remove it.
    answer("", true);
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "   ");
    answer("never stored", false);
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "   ");
    // A label of more than 1,000 characters is refused with a message; the label stays.
    boxes.clear();
    answer(QString(1001, QLatin1Char('x')), true);
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "   ");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Set label");
    EXPECT_EQ(boxes[0].text, "A label has at most 1000 characters; this one has 1001.");
    // Exactly 1000 characters is the longest label accepted. The box count below stays at 1, the
    // message from the refused 1001, so this one is stored silently.
    answer(QString(1000, QLatin1Char('x')), true);
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), std::string(1000, 'x'));
    EXPECT_EQ(boxes.size(), 1u);
    answer("Fluorescence run", true);
    // The panes follow the new label: the detection section now starts at it.
    EXPECT_THAT(right_text(), HasSubstr("Detection:\n  Label: Fluorescence run\n"));
}

TEST_F(DatasetEdits, EditButtonsAreReachedWithTab) {
    feed(dataset_text(ecoli_header(), 60));
    QApplication::setActiveWindow(window.get());
    // Keyboard focus works only in the active window, so the test waits for activation before it
    // sets the focus and sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->button_detection_abs()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(window->button_detection_abs()->hasFocus());
    // Each key goes to the widget that has the focus at that moment, as from a real keyboard. Tab
    // leads from the absorbance button to the label's Edit button and then to the calibration's.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->panes().label_edit_button());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->panes().calib_edit_button());
    // The space bar presses the focused button: the calibration dialog opens.
    bool opened = false;
    // The dialog is rejected inside the handler, as the key press below would otherwise not return
    // while the dialog is open.
    when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
        opened = true;
        d->reject();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(opened);
}

}  // namespace
}  // namespace nivaro::testing
