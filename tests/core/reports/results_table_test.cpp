/*
 * Headers built by hand and headers from a sample download go through results_table_row and
 * results_table, and the cells or the whole text are compared with what a reader should see.
 * Single rows are looked up by column name, so the order of the columns matters only where the
 * joined text is tested. The text tests cover the separator, the quoting and the leading
 * apostrophe. The rebuild test takes format_dataset_header as its reference, so the table and the
 * summary have to agree. Limits come last, as two more columns at the end of a row.
 */
#include "core/reports/results_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "core/link/capture.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"

namespace nivaro {
namespace {

// Pairs names and cells by position. The loop stops at the shorter list, so a wrong cell count is
// reported by the check above it and does not read past the end. The names are those without
// limits, so a row made with limits does not fit here.
std::map<std::string, std::string> by_column(const std::vector<std::string>& cells) {
    const std::vector<std::string>& names = results_table_columns();
    EXPECT_EQ(cells.size(), names.size());
    std::map<std::string, std::string> m;
    for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i) m[names[i]] = cells[i];
    return m;
}

// The tests change copies of this header, so a case differs from it only in the keys it sets. The
// absorbance time "N/A" with a count of "1" is what makes the plain row read "≤ 1" for total
// coliforms.
Header ecoli() {
    return {{"Serial", "NV23-00412"},
            {"Firmware Version", "1.29"},
            {"Calibration", "1.6.35"},
            {"Incubator Version", "2.1"},
            {"Time start", "2024/05/18 10:42:02"},
            {"Incubation Temp", "35.0"},
            {"SampleTemp", "23.4"},
            {"Algorithm version", "2.3"},
            {"Detection E.Coli", "8.0"},
            {"Detection T.C.", "N/A"},
            {"E.Coli/100mL", "3.7e+06"},
            {"T.C./100mL", "1"}};
}

TEST(ResultsTable, RowsCarryWhatTheSummaryShows) {
    struct Case {
        const char* what;
        Header header;
        std::map<std::string, std::string> expected;  // the cells checked
    };
    // The edit has its own key and leaves "Calibration" as it was. That is how the row can show
    // 1.6.36 as the calibration and 1.6.35 as the original one.
    Header edited = ecoli();
    edited["Calibration Edit"] = "1.6.36";
    edited["Label"] = "river; \"north\" bank";
    // The manual time takes the place of "N/A", so the same count of 1 is expected without the "≤
    // " sign and with the source "Manual".
    Header manual = ecoli();
    manual["Absorbance Detection(Manual)"] = repr(14.0);  // a count below the floor of 2
    // The calibration code alone decides which columns are filled. With 1.6.43 the value under
    // "T.C./100mL" is expected in the Enterococci column, and the E.Coli cell stays empty although
    // the header still holds 3.7e+06.
    Header entero = ecoli();
    entero["Calibration"] = "1.6.43";
    entero["Detection T.C."] = "1.81";
    entero["T.C./100mL"] = "5.4e+07";
    // A code without a known calibration leaves type, name, times and counts empty, but the code
    // itself and the serial are still shown.
    Header unknown = ecoli();
    unknown["Calibration"] = "9.9.99";
    // The recomputed count of the edited case is not a literal: get_ec_count derives it from the
    // edited header at 8.0, the detection time that header holds. Only the columns named in a case
    // are compared.
    const Case cases[] = {
        {"as downloaded",
         ecoli(),
         {{"Serial", "NV23-00412"},
          {"Measurement Type", "E.Coli TC Fresh Water"},
          {"Calibration", "1.6.35"},
          {"Calibration Name", "E.Coli TC River Lab - Plastic"},
          {"Original Calibration", ""},
          {"Fluorescence Detection (h)", "8.0"},
          {"Fluorescence Detection Source", "Auto"},
          {"Absorbance Detection (h)", "N/A"},
          {"E.Coli/100mL", "3.7e+06"},
          {"E.Coli/100mL Source", "Auto"},
          {"Total Coliform/100mL", "\u2264 1"},
          {"Enterococci/100mL", ""}}},
        {"another calibration recomputes the detected count",
         edited,
         {{"Label", "river; \"north\" bank"},
          {"Measurement Type", "E.Coli TC Sea Water"},
          {"Calibration", "1.6.36"},
          {"Calibration Name", "E.Coli TC Sea Lab - Plastic"},
          {"Original Calibration", "1.6.35"},
          {"Original Calibration Name", "E.Coli TC River Lab - Plastic"},
          {"E.Coli/100mL", format_count(get_ec_count(edited, 8.0), 2)},
          {"Total Coliform/100mL", "\u2264 1"}}},
        {"a manual time below the floor",
         manual,
         {{"Absorbance Detection (h)", "14.0"},
          {"Absorbance Detection Source", "Manual"},
          {"Total Coliform/100mL", "1"},
          {"Total Coliform/100mL Source", "Manual"}}},
        {"enterococci",
         entero,
         {{"Measurement Type", "Enterococci Sea Water"},
          {"Fluorescence Detection (h)", ""},
          {"E.Coli/100mL", ""},
          {"Total Coliform/100mL", ""},
          {"Enterococci/100mL", "5.4e+07"},
          {"Enterococci/100mL Source", "Auto"}}},
        {"unknown calibration",
         unknown,
         {{"Serial", "NV23-00412"},
          {"Measurement Type", ""},
          {"Calibration", "9.9.99"},
          {"Calibration Name", ""},
          {"Fluorescence Detection (h)", ""},
          {"E.Coli/100mL", ""},
          {"E.Coli/100mL Source", ""}}},
    };
    for (const Case& c : cases) {
        // The first argument is the position and comes back as the text "3". The lookups use at(),
        // which throws on an unknown name, so a renamed column fails the test and is not taken for
        // an empty cell.
        const std::map<std::string, std::string> row = by_column(results_table_row(3, c.header));
        EXPECT_EQ(row.at("Position"), "3") << c.what;
        for (const auto& [column, value] : c.expected)
            EXPECT_EQ(row.at(column), value) << c.what << ": " << column;
    }
}

TEST(ResultsTable, TextLayoutQuotesOnlyWhatNeedsIt) {
    Header h = ecoli();
    // The label holds three characters that each force quotes: the separator, a quote and a line
    // break.
    h["Label"] = "a;b \"c\"\nd";
    const std::string table = results_table({Dataset{h, {}}});
    // The column names hold no line break, so the first one ends the heading row; the break inside
    // the label comes later.
    const std::size_t first_break = table.find('\n');
    // rfind with position 0 can match only at the start, so this asks whether the heading begins
    // with these four columns.
    EXPECT_EQ(table.substr(0, first_break).rfind("Position;Serial;Start Time;Label;", 0), 0u);
    // Inner quotes are doubled and the line break stays as it is inside the quoted cell. The ";"
    // on both sides make the match cover the whole cell.
    EXPECT_NE(table.find(";\"a;b \"\"c\"\"\nd\";"), std::string::npos) << table;
    EXPECT_EQ(table.back(), '\n');
    // The text has no UTF-8 byte order mark in front.
    EXPECT_NE(table.substr(0, 3), "\xEF\xBB\xBF");
}

// A text that a spreadsheet would run as a formula is written as text (a leading apostrophe);
// numbers, also negative ones, stay as they are; a bare carriage return is quoted.
TEST(ResultsTable, TextsNeverActAsFormulas) {
    struct Case {
        const char* key;
        const char* value;
        const char* written;  // between the neighbouring ";"
    };
    // The first character decides: "x=1" stays as it is, while "=", "+", "-", "@", a tab or a
    // carriage return in front calls for the apostrophe. A sign is allowed when the whole text is
    // a number, so "-2.5" stays but "-1+2" and a lone "-" do not. Quoting comes on top of that:
    // "\r=1" gets both, the tab only the apostrophe.
    const Case cases[] = {
        {"Label", "=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"Serial", "+SUM(A1)", "'+SUM(A1)"},
        {"Serial", "-1+2", "'-1+2"},
        {"Label", "@cmd", "'@cmd"},
        {"Label", "\t=1", "'\t=1"},
        {"Label", "\r=1", "\"'\r=1\""},
        {"Label", "a\rb", "\"a\rb\""},
        {"SampleTemp", "-2.5", "-2.5"},
        {"SampleTemp", "+3", "+3"},
        {"Label", "x=1", "x=1"},
        {"Label", "-", "'-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Header h = ecoli();
        h[c.key] = c.value;
        const std::string table = results_table({Dataset{h, {}}});
        // The search includes both separators, so a key used in the cases must belong to a column
        // that is neither the first nor the last.
        EXPECT_NE(table.find(std::string(";") + c.written + ";"), std::string::npos) << table;
    }
}

// Every dataset of the sample download, as downloaded and with the user's edits: the cells put
// back together give the very lines of its summary.
TEST(ResultsTable, CellsRebuildTheSummaryLinesOfTheSampleDownload) {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    DownloadState state;
    replay_capture(state, bytes.str());
    std::vector<Dataset> datasets = to_datasets(std::move(state));
    // Stops here on another count, because the edits below index the first three datasets.
    ASSERT_EQ(datasets.size(), 4u);
    // The edits go to a copy, so the untouched datasets are checked too. After the insert below,
    // indexes 0 to 3 are as downloaded and 4 to 7 are the edited ones, the last of them without a
    // change.
    std::vector<Dataset> edited = datasets;
    apply_edit(edited[0].header, manual_detection_revert(SignalKind::Absorbance));
    apply_edit(edited[0].header, {key::kAbsManual, repr(2.5)});
    apply_edit(edited[1].header, {key::kCalibrationEdit, "1.6.36"});
    apply_edit(edited[1].header, {key::kFluoManual, repr(3.3)});
    apply_edit(edited[2].header, {key::kLabel, "Label; \"x\""});
    datasets.insert(datasets.end(), edited.begin(), edited.end());

    for (std::size_t i = 0; i < datasets.size(); ++i) {
        const Header& h = datasets[i].header;
        const std::vector<std::string> lines = format_dataset_header(h, count_floor_of(h)).texts();
        // Compares whole lines, so a summary line with anything before or after the rebuilt text
        // does not count as shown.
        auto shows = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        const std::map<std::string, std::string> row = by_column(results_table_row(i + 1, h));
        EXPECT_TRUE(shows("Label: " + row.at("Label"))) << i;
        EXPECT_TRUE(shows("Start Time: " + row.at("Start Time"))) << i;
        EXPECT_TRUE(shows("Measurement Type: " + row.at("Measurement Type"))) << i;
        const std::string calibration =
            row.at("Calibration") + " (" + row.at("Calibration Name") + ")";
        // An empty original calibration means that none was chosen by the user. The summary then
        // has one calibration line, otherwise a new and an original one.
        if (row.at("Original Calibration").empty()) {
            EXPECT_TRUE(shows("Calibration: " + calibration)) << i;
        } else {
            EXPECT_TRUE(shows("Calibration (new): " + calibration)) << i;
            EXPECT_TRUE(shows("Calibration (orig): " + row.at("Original Calibration") + " (" +
                              row.at("Original Calibration Name") + ")"))
                << i;
        }
        for (const char* signal : {"Fluorescence", "Absorbance"}) {
            const std::string time = row.at(std::string(signal) + " Detection (h)");
            // An empty time means that the signal has no entry in this row, so no summary line is
            // asked for.
            if (time.empty()) continue;
            const bool manual = row.at(std::string(signal) + " Detection Source") == "Manual";
            // A time of 8.0 gives "Fluorescence (Auto): 8.0h", while "N/A" takes no unit.
            const std::string suffix = time == "N/A" ? "" : "h";
            EXPECT_TRUE(
                shows(std::string(signal) + (manual ? " (Manual): " : " (Auto): ") + time + suffix))
                << i << " " << signal;
        }
        int counts = 0;
        for (const char* unit : {"E.Coli/100mL", "Total Coliform/100mL", "Enterococci/100mL"}) {
            const std::string count = row.at(unit);
            if (count.empty()) continue;
            ++counts;
            const std::string mode = " (" + row.at(std::string(unit) + " Source") + ")";
            // The "≤" replaces the colon: "Total Coliform/100mL ≤ 1 (Auto)" against "E.Coli/100mL:
            // 3.7e+06 (Auto)".
            const bool at_most = count.rfind("\u2264 ", 0) == 0;
            EXPECT_TRUE(shows(unit + (at_most ? " " + count : ": " + count) + mode))
                << i << " " << unit;
        }
        // The other direction: a count line of the summary that has no cell in the table would
        // pass the loop above, but makes these numbers differ.
        EXPECT_EQ(counts, std::count_if(lines.begin(), lines.end(),
                                        [](const std::string& l) {
                                            return l.find("/100mL") != std::string::npos;
                                        }))
            << i;
    }
}

// With limits the table ends with the limit that applies and the judgement; without, its
// columns and bytes stay those of a table made before limits existed.
TEST(ResultsTable, LimitColumnsOnlyWhenAsked) {
    Limit drinking;
    drinking.name = "Drinking; tap";  // a ";" in a name is quoted like any other cell
    drinking.type = "E.Coli TC Fresh Water";
    drinking.label_prefix = "DW-";
    // With a limit of 0 the 3.7e+06 of the tap sample is over it. The river sample has the same
    // type, but its label lacks the prefix "DW-", so the limit does not apply.
    drinking.of(CountKind::EColi).limit = 0;
    const std::vector<Limit> limits{drinking};
    Header tap = ecoli();
    tap["Label"] = "DW-1";
    Header river = ecoli();
    river["Label"] = "River";
    const std::vector<Header> headers{tap, river};

    // A null pointer for the limits gives the same bytes as leaving the argument out.
    EXPECT_EQ(results_table(headers, nullptr), results_table(headers));
    const std::string plain = results_table(headers);
    EXPECT_EQ(plain.find("Judgement"), std::string::npos);

    const std::string judged = results_table(headers, &limits);
    // Reading by lines works because no label or limit name used here holds a line break.
    std::istringstream lines(judged);
    std::string header_row, tap_row, river_row;
    std::getline(lines, header_row);
    std::getline(lines, tap_row);
    std::getline(lines, river_row);
    const std::string columns_end = ";Limit;Judgement";
    EXPECT_EQ(header_row.substr(header_row.size() - columns_end.size()), columns_end);
    const std::string over = ";\"Drinking; tap\";over the limit";
    EXPECT_EQ(tap_row.substr(tap_row.size() - over.size()), over);
    // The empty cell between the two separators is the missing limit name.
    const std::string none = ";;not judged";
    EXPECT_EQ(river_row.substr(river_row.size() - none.size()), none);
    EXPECT_EQ(results_table_row(1, tap, &limits).size(), results_table_columns(true).size());
}

}  // namespace
}  // namespace nivaro
