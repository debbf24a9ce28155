/*
 * Checks the text summary built from a dataset header, and the counts and count texts behind it.
 * Most tests start from one complete E. coli header, change or add fields, and compare the lines
 * that format_dataset_header returns. A count is either the instrument's own text or recomputed
 * from a detection time and a calibration, depending on what the user edited. Several tests
 * address lines by index, so a line added by an edit shifts the ones after it.
 */
#include "core/model/summary.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "core/model/number_format.hpp"

namespace nivaro {
namespace {

Header ecoli() {
    return Header{{"Serial", "NV23-00412"},
                  {"Firmware Version", "1.29"},
                  {"Calibration", "1.6.35"},
                  {"Incubator Version", "2.1"},
                  {"Time start", "2024/05/18 10:42:02"},
                  {"Incubation Temp", "35.0"},
                  {"SampleTemp", "23.4"},
                  {"Algorithm version", "2.3"},
                  {"Detection E.Coli", "8.0"},
                  {"Detection T.C.", "9.5"},
                  {"E.Coli/100mL", "3.7e+06"},
                  {"T.C./100mL", "4.6e+06"}};
}

using Lines = std::vector<std::string>;

// Gives the first line with the prefix, or a visible placeholder, so that a missing line shows up
// in the failure message instead of as an out-of-range access.
std::string line_starting(const Lines& lines, std::string_view prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return "<none>";
}

TEST(Summary, FreshEcoliDataset) {
    Summary s = format_dataset_header(ecoli(), 2);
    // Without edits the instrument's counts are shown as they stand, "3.7e+06" included, and not
    // reformatted. The header has no Label, but its line appears with nothing after the colon.
    EXPECT_EQ(s.texts(),
              (Lines{"Serial: NV23-00412", "Firmware Version: 1.29",
                     "Measurement Type: E.Coli TC Fresh Water",
                     "Label: ", "Start Time: 2024/05/18 10:42:02", "Incubation Temperature: 35.0",
                     "Sample Temperature: 23.4", "Detection Algorithm: 2.3",
                     "Calibration: 1.6.35 (E.Coli TC River Lab - Plastic)",
                     "Fluorescence (Auto): 8.0h", "Absorbance (Auto): 9.5h",
                     "E.Coli/100mL: 3.7e+06 (Auto)", "Total Coliform/100mL: 4.6e+06 (Auto)"}));
    EXPECT_TRUE(s.fluo_button_enabled);
    EXPECT_TRUE(s.abs_button_enabled);
}

TEST(Summary, NotDetectedKeepsTheInstrumentCountEvenWhenEdited) {
    Header h = ecoli();
    h["Detection E.Coli"] = "N/A";
    h["E.Coli/100mL"] = "1";
    h["Calibration Edit"] = "1.6.36";
    // The edited calibration would normally cause a recomputation, but without a detection time
    // there is nothing to compute from. The instrument's count stays and is shown as an upper
    // bound.
    Summary s = format_dataset_header(h, 2);
    EXPECT_EQ(line_starting(s.texts(), "Fluorescence (Auto)"), "Fluorescence (Auto): N/A");
    EXPECT_EQ(line_starting(s.texts(), "E.Coli/100mL"), "E.Coli/100mL \u2264 1 (Auto)");
    // " N/A" is not exactly "N/A": it gets its "h" and, not being a number, the device count.
    h["Detection E.Coli"] = " N/A";
    s = format_dataset_header(h, 2);
    EXPECT_EQ(line_starting(s.texts(), "Fluorescence (Auto)"), "Fluorescence (Auto):  N/Ah");
    EXPECT_EQ(line_starting(s.texts(), "E.Coli/100mL"), "E.Coli/100mL: 1 (Auto)");
}

TEST(Summary, EditedCalibrationRecomputesCounts) {
    Header h = ecoli();
    h["Calibration Edit"] = "1.6.36";
    h["Calibration"] = "1.6.35";
    Summary s = format_dataset_header(h, 2);
    // The measurement type follows the edited calibration, not the original one.
    EXPECT_EQ(s.lines[2].text, "Measurement Type: E.Coli TC Sea Water");
    EXPECT_EQ(s.lines[8].text, "Calibration (orig): 1.6.35 (E.Coli TC River Lab - Plastic)");
    EXPECT_EQ(s.lines[9].text, "Calibration (new): 1.6.36 (E.Coli TC Sea Lab - Plastic)");
    // 10^(8.0 * -0.7892 + 9.5054)
    EXPECT_EQ(
        s.lines[12].text,
        "E.Coli/100mL: " + format_count(std::pow(10.0, 8.0 * -0.7892 + 9.5054), 2) + " (Auto)");
    h.erase("Calibration Edit");
    h["Calibration Edit"] = "1.6.35";  // edited to itself: recomputed with its own row
    // The instrument's text was 3.7e+06; 4131 shows that the mere presence of an edit triggers the
    // recomputation, even when the code is unchanged.
    EXPECT_EQ(format_dataset_header(h, 2).lines[12].text, "E.Coli/100mL: 4131 (Auto)");
    // A code the table lacks (a hand-edited capture): the counts fall back to the dataset's
    // own calibration, never "nan".
    h["Calibration Edit"] = "9.9.99";
    const Lines unknown = format_dataset_header(h, 2).texts();
    EXPECT_EQ(line_starting(unknown, "E.Coli/100mL"), "E.Coli/100mL: 4131 (Auto)");
    EXPECT_EQ(line_starting(unknown, "Total Coliform/100mL"),
              "Total Coliform/100mL: " + format_count(get_tc_count(ecoli(), 9.5), 2) + " (Auto)");
}

TEST(Summary, ManualTimeAddsALineAndRecomputes) {
    Header h = ecoli();
    h["Detection E.Coli"] = "N/A";
    // Manual times are stored in the header as text, so the tests write them with repr.
    h["Fluorescence Detection(Manual)"] = repr(1.5);
    h["Absorbance Detection(Manual)"] = repr(1000.0 / 3600.0);
    Summary s = format_dataset_header(h, 2);
    EXPECT_EQ(s.lines[9].text, "Fluorescence (Auto): N/A");
    EXPECT_EQ(s.lines[10].text, "Fluorescence (Manual): 1.5h");
    EXPECT_EQ(s.lines[11].text, "Absorbance (Auto): 9.5h");
    // The manual time is 0.2777... hours and is rounded to two decimals for display.
    EXPECT_EQ(s.lines[12].text, "Absorbance (Manual): 0.28h");
    EXPECT_EQ(s.lines[13].text,
              "E.Coli/100mL: " + format_count(get_ec_count(h, 1.5), 2) + " (Manual)");
    h["Fluorescence Detection(Manual)"] = repr(2.0);
    EXPECT_EQ(format_dataset_header(h, 2).lines[10].text, "Fluorescence (Manual): 2.0h");
}

TEST(Summary, EnterococciHasOnlyTheAbsorbanceSignal) {
    Header h = ecoli();
    h["Calibration"] = "1.6.43";
    h["Detection T.C."] = "N/A";
    h["Absorbance Detection(Manual)"] = repr(8.0);
    Summary s = format_dataset_header(h, 12);
    // The header still has an E. coli detection time, but this calibration has no fluorescence
    // signal, so the button stays off and no fluorescence line appears among the last three.
    EXPECT_FALSE(s.fluo_button_enabled);
    EXPECT_TRUE(s.abs_button_enabled);
    const Lines texts = s.texts();
    Lines tail(texts.end() - 3, texts.end());
    EXPECT_EQ(tail, (Lines{"Absorbance (Auto): N/A", "Absorbance (Manual): 8.0h",
                           "Enterococci/100mL: 1.43e+04 (Manual)"}));
}

TEST(Summary, UnknownCalibrationAndMissingKeys) {
    Header h{{"Calibration", "9.9.99"}, {"Detection E.Coli", "5"}};
    Summary s = format_dataset_header(h, 2);
    // Serial and firmware lines are left out when their keys are absent, while the label, time and
    // temperature lines stay with empty values. Without a known calibration there is no
    // measurement type, detection or count line, even though a detection time is present.
    EXPECT_EQ(s.texts(), (Lines{"Label: ", "Start Time: ", "Incubation Temperature: ",
                                "Sample Temperature: ", "Detection Algorithm: ",
                                "Calibration: 9.9.99 (Calibration not found: Please update "
                                "Downloader app)"}));
    EXPECT_FALSE(s.fluo_button_enabled);
    EXPECT_FALSE(s.abs_button_enabled);
    // Missing detection times read as "N/A"; a time that is not a number keeps the
    // instrument's count even with an edited calibration.
    Header m{{"Calibration", "1.6.35"},
             {"Calibration Edit", "1.6.36"},
             {"Detection T.C.", "soon"},
             {"T.C./100mL", "77"}};
    Lines lines = format_dataset_header(m, 2).texts();
    // Both the detection time and the count are missing, so N/A stands in for the count as well.
    EXPECT_EQ(lines[lines.size() - 2], "E.Coli/100mL \u2264 N/A (Auto)");
    EXPECT_EQ(lines.back(), "Total Coliform/100mL: 77 (Auto)");
}

// How the panes and the report show each line follows the texts: general lines until the
// first line naming a signal, grey for what the user's edits replace, the count lines last.
TEST(Summary, LinesCarryHowThePanesAndTheReportShowThem) {
    using R = LineRole;
    using C = ReportColumn;
    struct Expect {
        const char* starts;
        R role;
        C column;
        bool grey;
    };
    struct Case {
        const char* what;
        Header header;
        std::vector<Expect> lines;  // the lines checked, by the start of their text
    };
    Header edited = ecoli();
    edited["Calibration Edit"] = "1.6.36";
    edited["Fluorescence Detection(Manual)"] = repr(1.5);
    Header entero = ecoli();
    entero["Calibration"] = "1.6.43";
    // The free-text label contains the words that identify a signal line. The cases below fix what
    // follows from classifying by text: the label line itself is treated as a superseded
    // detection.
    Header label_fluo = ecoli();
    label_fluo["Label"] = "Fluorescence (Auto) check";
    label_fluo["Fluorescence Detection(Manual)"] = repr(1.5);
    // This label holds a signal name and a count name; the count name decides the role, and the
    // lines after it stay in the result column.
    Header label_count = ecoli();
    label_count["Label"] = "Absorbance E.Coli/100mL";
    const Case cases[] = {
        {"fresh E. coli dataset",
         ecoli(),
         {{"Serial: ", R::General, C::Left, false},
          {"Calibration: ", R::General, C::Left, false},
          {"Fluorescence (Auto)", R::Detection, C::Right, false},
          {"E.Coli/100mL", R::ResultOpen, C::Result, false},
          {"Total Coliform/100mL", R::ResultClose, C::Result, false}}},
        {"edits grey what they replace",
         edited,
         {{"Calibration (orig): ", R::GeneralSuperseded, C::Left, true},
          {"Calibration (new): ", R::General, C::Left, false},
          {"Fluorescence (Auto)", R::DetectionSuperseded, C::Right, true},
          {"Fluorescence (Manual)", R::Detection, C::Right, false}}},
        {"enterococci: one count line",
         entero,
         {{"Enterococci/100mL", R::ResultAlone, C::Result, false}}},
        {"a label naming a signal moves the rest right",
         label_fluo,
         {{"Label: ", R::DetectionSuperseded, C::Right, true},
          {"Start Time: ", R::Detection, C::Right, false},
          {"Calibration: 1.6.35 (E.Coli", R::ResultOpen, C::Right, false}}},
        {"a label naming a count starts the report's result block",
         label_count,
         {{"Label: ", R::ResultOpen, C::Result, false},
          {"Start Time: ", R::Detection, C::Result, false}}},
    };
    for (const Case& c : cases) {
        const Summary s = format_dataset_header(c.header, 2);
        for (const Expect& e : c.lines) {
            const SummaryLine* found = nullptr;
            // The loop does not stop at the first match, so if several lines share a prefix, the
            // last one is checked. The pointer refers into s, which lives until the end of this
            // pass.
            for (const SummaryLine& line : s.lines)
                if (line.text.rfind(e.starts, 0) == 0) found = &line;
            ASSERT_TRUE(found) << c.what << ": " << e.starts;
            EXPECT_EQ(found->role, e.role) << c.what << ": " << found->text;
            EXPECT_EQ(found->column, e.column) << c.what << ": " << found->text;
            EXPECT_EQ(found->report_grey, e.grey) << c.what << ": " << found->text;
        }
    }
    // Edit buttons: on the label line and on the calibration line that is in effect.
    const Summary s = format_dataset_header(edited, 2);
    int label_buttons = 0, calibration_buttons = 0;
    for (const SummaryLine& line : s.lines) {
        // The flags are added up as 0 or 1, so the totals show that exactly one line carries each
        // button.
        label_buttons += line.label_edit;
        calibration_buttons += line.calibration_edit;
        if (line.calibration_edit) {
            EXPECT_EQ(line.text.rfind("Calibration (new): ", 0), 0u);
        }
    }
    EXPECT_EQ(label_buttons, 1);
    EXPECT_EQ(calibration_buttons, 1);
}

TEST(Summary, CountsAndCountText) {
    struct Case {
        double count;
        int floor;
        const char* text;
    };
    // A count below the floor prints as floor minus one: 1.5 with floor 2 gives 1, and 7.0 with
    // floor 12 gives 11. Ties go to even, so 2.5 gives 2 and 3.5 gives 4. The choice of the
    // exponent form looks at the unrounded count: 9999.5 still prints as the plain 10000, while
    // 10000 becomes 1.00e+04.
    const Case cases[] = {{1.5, 2, "1"},          {2.0, 2, "2"},
                          {2.5, 2, "2"},          {3.5, 2, "4"},
                          {9999.4, 2, "9999"},    {9999.5, 2, "10000"},
                          {10000, 2, "1.00e+04"}, {330865.6, 2, "3.31e+05"},
                          {7.0, 12, "11"}};
    for (const auto& c : cases) EXPECT_EQ(format_count(c.count, c.floor), c.text) << c.count;

    Header h{{"Calibration", "1.6.40"}};
    EXPECT_EQ(format_count(get_ec_count(h, 5.0), 2), "3.31e+05");
    h["Calibration"] = "1.6.36";
    EXPECT_NEAR(get_tc_count(h, 10.5), 7.02, 0.01);
    // The computed count of about 7.02 is below this calibration's floor, so the text is 11 and
    // not 7.
    EXPECT_EQ(format_count(get_tc_count(h, 10.5), count_floor_of(h)), "11");
    h["Calibration"] = "1.6.35";
    EXPECT_NEAR(get_ec_count(h, 8.0), 4131.4, 0.1);
    // Without a calibration the count is NaN, which compares unequal even to itself and so has to
    // be tested with isnan.
    EXPECT_TRUE(std::isnan(get_ec_count(Header{}, 1.0)));
}

}  // namespace
}  // namespace nivaro
