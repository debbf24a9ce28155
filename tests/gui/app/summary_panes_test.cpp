// What the summary panes show, in which style, and where the Edit buttons go.
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "gui/view/summary_panes.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The character format of the first character of `text` in `pane`.
QTextCharFormat format_of(view::SummaryPane* pane, const QString& text) {
    // find() starts at the top of the document, so a text that occurs twice gives the format of
    // its first place. A missing text is a non-fatal failure, since a fatal check can't be used in
    // a function that returns a value.
    QTextCursor c = pane->document()->find(text);
    EXPECT_FALSE(c.isNull()) << text.toStdString();
    // charFormat() describes the character before the cursor. One past the start therefore reads
    // the first character of the match; at the start itself it would read whatever comes before
    // it.
    c.setPosition(c.selectionStart() + 1);
    return c.charFormat();
}

// Grey is the text colour of a line that another value has replaced; light grey is the background
// of the headings.
const QColor kGrey(190, 190, 190);
const QColor kLightGrey(211, 211, 211);

using SummaryPanes = WindowTest;

TEST_F(SummaryPanes, EcoliDatasetFillsBothPanesWithTheirStyles) {
    feed(dataset_text(ecoli_header(), 60));
    // Compared whole, so an extra, missing or reordered line fails. The empty label still has its
    // line, ending in the space after the colon.
    EXPECT_EQ(left_text(),
              "General Information:\n"
              "  Serial: NV23-00412\n"
              "  Firmware Version: 1.29\n"
              "  Measurement Type: E.Coli TC Fresh Water\n"
              "  Label: \n"
              "  Start Time: 2024/05/20 11:32:02\n"
              "  Incubation Temperature: 44.5\n"
              "  Sample Temperature: 10.2\n"
              "  Detection Algorithm: 3.0\n"
              "  Calibration: 1.6.40 (E.Coli TC River - Plastic v2 (KT2024))\n");
    EXPECT_EQ(right_text(),
              "Detection:\n"
              "  Fluorescence (Auto): 7.76h\n"
              "  Absorbance (Auto): 9.5h\n"
              "\n\n\n"
              "   E.Coli/100mL: 2006 (Auto)\n"
              "   Total Coliform/100mL: 310 (Auto)\n"
              "\n");

    view::SummaryPane* left = window->panes().my_text_left();
    view::SummaryPane* right = window->panes().my_text_right();
    const QTextCharFormat heading = format_of(left, "General Information:");
    EXPECT_TRUE(heading.font().bold());
    EXPECT_EQ(heading.font().pointSize(), 10);
    EXPECT_EQ(heading.background().color(), kLightGrey);
    EXPECT_EQ(format_of(right, "Detection:").background().color(), kLightGrey);
    const QTextCharFormat serial = format_of(left, "Serial:");
    EXPECT_FALSE(serial.font().bold());
    EXPECT_EQ(serial.font().pointSize(), 10);
    // An ordinary line must not look like a replaced one, which is told apart by its grey text
    // alone.
    EXPECT_NE(serial.foreground().color(), kGrey);

    const QTextCharFormat result = format_of(right, "E.Coli/100mL: 2006");
    EXPECT_EQ(result.font().family(), "Segoe UI");
    EXPECT_EQ(result.font().pointSize(), 12);
    EXPECT_TRUE(result.font().bold());
    // The thin spacers around the result block are empty 6 pt lines.
    int spacers = 0;
    // The font size is what singles out the spacers: the expected text above has four empty lines,
    // and only two of them are 6 pt.
    for (QTextBlock b = right->document()->begin(); b.isValid(); b = b.next())
        if (b.text().isEmpty() && b.charFormat().font().pointSize() == 6) ++spacers;
    EXPECT_EQ(spacers, 2);

    // One button for the label and one for the calibration; the result pane has none.
    ASSERT_EQ(left->edit_buttons().size(), 2);
    EXPECT_TRUE(right->edit_buttons().isEmpty());
    EXPECT_TRUE(window->button_detection_fluo()->isEnabled());
    EXPECT_TRUE(window->button_detection_abs()->isEnabled());
}

TEST_F(SummaryPanes, EditButtonsSitAtTheEndOfTheirLines) {
    feed(dataset_text(ecoli_header(), 60));
    view::SummaryPane* left = window->panes().my_text_left();
    QPushButton* label_button = window->panes().label_edit_button();
    QPushButton* calib_button = window->panes().calib_edit_button();
    ASSERT_TRUE(label_button && calib_button);
    EXPECT_EQ(label_button->text(), "Edit");
    EXPECT_TRUE(label_button->isVisible());

    // The cursor from find() stands at the end of the match. The label is empty here, so that is
    // also the end of its line, where the button belongs.
    QTextCursor label_end = left->document()->find("  Label: ");
    const QRect label_line = left->cursorRect(label_end);
    EXPECT_GE(label_button->x(), label_line.right());
    // Up to 6 pixels of gap are allowed: a line ending at x = 80 takes a button from 80 to 86.
    EXPECT_LE(label_button->x(), label_line.right() + 6);
    // With the next check this asks only that button and line overlap vertically, as a button may
    // be taller than its line.
    EXPECT_LT(label_button->geometry().top(), label_line.bottom());
    EXPECT_GT(label_button->geometry().bottom(), label_line.top());
    // A widget without a cursor of its own takes its parent's, so the button needs an arrow set to
    // differ from the text area around it.
    EXPECT_EQ(calib_button->cursor().shape(), Qt::ArrowCursor);
    // The calibration line is the last line: its button is below the label's.
    EXPECT_GT(calib_button->y(), label_button->y());
}

TEST_F(SummaryPanes, EnterococciDatasetHasOneBorderedResult) {
    feed(dataset_text(enterococci_header(), 60));
    EXPECT_EQ(right_text(),
              "Detection:\n"
              "  Absorbance (Auto): 1.81h\n"
              "\n\n\n"
              "   Enterococci/100mL: 5.4e+07 (Auto)\n"
              "\n");
    EXPECT_THAT(left_text(), HasSubstr("  Measurement Type: Enterococci Sea Water\n"));
    // This dataset shows an absorbance time only, so there is no fluorescence detection to edit
    // and just that button is off.
    EXPECT_FALSE(window->button_detection_fluo()->isEnabled());
    EXPECT_TRUE(window->button_detection_abs()->isEnabled());
}

TEST_F(SummaryPanes, EditedCalibrationGreysTheOriginalLine) {
    feed(dataset_text(with(ecoli_header(), "Calibration Edit", "1.6.41"), 60));
    // The measurement type follows the edited calibration: the same header without the edit gives
    // "E.Coli TC Fresh Water".
    EXPECT_THAT(left_text(), HasSubstr("  Measurement Type: E.Coli TC Sea Water\n"));
    EXPECT_THAT(left_text(),
                HasSubstr("  Calibration (orig): 1.6.40 (E.Coli TC River - Plastic v2 (KT2024))\n"
                          "  Calibration (new): 1.6.41 (E.Coli TC Seawater - Plastic v2 "
                          "(KT2024))\n"));
    view::SummaryPane* left = window->panes().my_text_left();
    EXPECT_EQ(format_of(left, "Calibration (orig)").foreground().color(), kGrey);
    EXPECT_NE(format_of(left, "Calibration (new)").foreground().color(), kGrey);
    // Still two, although the calibration now takes two lines: the label's button and a single one
    // for the calibration pair.
    ASSERT_EQ(left->edit_buttons().size(), 2);
    // The calibration button belongs to the new line.
    const QRect new_line = left->cursorRect(left->document()->find("Calibration (new)"));
    EXPECT_GE(window->panes().calib_edit_button()->geometry().bottom(), new_line.top());
    EXPECT_THAT(right_text(), Not(HasSubstr("2006")));  // recomputed with the new calibration
}

TEST_F(SummaryPanes, ManualTimeGreysTheAutomaticLine) {
    feed(dataset_text(with(ecoli_header(), "Fluorescence Detection(Manual)", "1.5"), 60));
    EXPECT_THAT(right_text(), HasSubstr("  Fluorescence (Auto): 7.76h\n"
                                        "  Fluorescence (Manual): 1.5h\n"
                                        "  Absorbance (Auto): 9.5h\n"));
    view::SummaryPane* right = window->panes().my_text_right();
    // Only the signal with a manual time loses its automatic line to grey; absorbance has no
    // manual time and keeps its normal colour, as checked below.
    EXPECT_EQ(format_of(right, "Fluorescence (Auto)").foreground().color(), kGrey);
    EXPECT_NE(format_of(right, "Fluorescence (Manual)").foreground().color(), kGrey);
    EXPECT_NE(format_of(right, "Absorbance (Auto)").foreground().color(), kGrey);
    // The line break matters. The detection line reads "(Manual): 1.5h", so only a result line
    // ending in "(Manual)" can match, which shows that the manual time reached the result.
    EXPECT_THAT(right_text(), HasSubstr(" (Manual)\n"));
}

TEST_F(SummaryPanes, LabelNamingASignalMovesTheRestToTheRightPane) {
    feed(dataset_text(with(ecoli_header(), "Label", "Fluorescence check"), 60));
    // The left pane stops just before the label: its text contains "Fluorescence", and from that
    // line on everything goes to the right pane.
    EXPECT_EQ(left_text(),
              "General Information:\n"
              "  Serial: NV23-00412\n"
              "  Firmware Version: 1.29\n"
              "  Measurement Type: E.Coli TC Fresh Water\n");
    EXPECT_THAT(right_text(), HasSubstr("Detection:\n  Label: Fluorescence check\n"
                                        "  Start Time: 2024/05/20 11:32:02\n"));
    // The calibration name holds "E.Coli": written like a result line.
    EXPECT_THAT(
        right_text(),
        HasSubstr("\n\n\n   Calibration: 1.6.40 (E.Coli TC River - Plastic v2 (KT2024))\n"));
    // Neither pane gets Edit buttons in this layout, not even for the label and calibration lines
    // that moved.
    EXPECT_TRUE(window->panes().my_text_left()->edit_buttons().isEmpty());
    EXPECT_TRUE(window->panes().my_text_right()->edit_buttons().isEmpty());
}

TEST_F(SummaryPanes, RefreshingTwiceGivesTheSamePanesAndOneButtonOfEach) {
    feed(dataset_text(with(ecoli_header(), "Label", "Calibration run"), 60));
    // A label holding "Calibration" carries both buttons, the label line first.
    view::SummaryPane* left = window->panes().my_text_left();
    // Two on the label line and one on the calibration line make three.
    EXPECT_EQ(left->edit_buttons().size(), 3);
    const std::string first_left = left_text();
    const std::string first_right = right_text();
    // Prints the dataset already on display, twice, so that anything a refresh adds without
    // removing the old would pile up.
    window->print_dataset(0);
    window->print_dataset(0);
    settle();
    EXPECT_EQ(left_text(), first_left);
    EXPECT_EQ(right_text(), first_right);
    // Counts the actual child widgets and not the pane's own list, so a button dropped from the
    // list but left in the viewport would be noticed.
    EXPECT_EQ(left->viewport()->findChildren<QPushButton*>().size(), 3);
}

TEST_F(SummaryPanes, IncubatorVersionDecidesTheCalibrationChoices) {
    feed(dataset_text(ecoli_header(), 20));
    EXPECT_EQ(window->panes().calib_list(),
              (std::vector<std::string>{"1.6.40 (E.Coli TC River - Plastic v2 (KT2024))",
                                        "1.6.41 (E.Coli TC Seawater - Plastic v2 (KT2024))"}));
    // Not a number counts as 0, like an absent version.
    feed(dataset_text(with(ecoli_header(), "Incubator Version", "n/a"), 20));
    // Indexes start at 0, so this is the dataset just fed. The choices belong to the dataset on
    // display, hence the switch before reading them again.
    choose_dataset(1);
    EXPECT_EQ(window->panes().calib_list(),
              (std::vector<std::string>{"1.5.26 (E.Coli UNDW - Plastic)",
                                        "1.6.35 (E.Coli TC River Lab - Plastic)",
                                        "1.6.36 (E.Coli TC Sea Lab - Plastic)"}));
}

TEST_F(SummaryPanes, PressesInAPaneSelectNothing) {
    feed(dataset_text(ecoli_header(), 20));
    view::SummaryPane* left = window->panes().my_text_left();
    // A text edit gets its mouse events through its viewport, so they are sent there and not to
    // the pane.
    QWidget* area = left->viewport();
    const int cursor_before = left->textCursor().position();
    // Press, drag and release would select a stretch of text in an ordinary text edit, and the
    // double click a word.
    QTest::mousePress(area, Qt::LeftButton, {}, QPoint(20, 30));
    QTest::mouseMove(area, QPoint(150, 90));
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(150, 90));
    QTest::mouseDClick(area, Qt::LeftButton, {}, QPoint(40, 30));
    EXPECT_FALSE(left->textCursor().hasSelection());
    // Catches a plain click that moves the cursor without selecting anything, which the check
    // above would let through.
    EXPECT_EQ(left->textCursor().position(), cursor_before);
    EXPECT_FALSE(left->hasFocus());
}

}  // namespace
}  // namespace nivaro::testing
