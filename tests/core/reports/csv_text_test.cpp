/*
 * Compares the semicolon-separated report text, from summary lines through derive_series to
 * csv_text, with exact expected strings.
 */
#include "core/reports/csv_text.hpp"

#include <gtest/gtest.h>

#include "core/model/summary.hpp"

namespace nivaro {
namespace {

// Puts the column heading row in front, which derive_series is given along with the samples.
Rows rows_of(std::initializer_list<Row> samples) {
    Rows r{Row{"Elapsed_s", "Raw_430", "Raw_610", "Fluo", "Temp", "HeaterDC"}};
    r.insert(r.end(), samples);
    return r;
}

TEST(CsvText, LayoutWithTiltColumn) {
    Header h{{"Firmware Version", "1.28"}, {"Blank_blue", "500"}, {"Blank_orange", "500"}};
    SampleSeries s = derive_series(h, rows_of({Row{"900", "400", "450", "850", "37", "0.45"},
                                               Row{"5401", "899", "500", "12", "36.5", "0.125"}}));
    std::string text =
        csv_text({SummaryLine{"Serial: X"}, SummaryLine{"Label: a;b"}}, s, csv_has_tilt_column(h));
    // First sample: 900 s / 3600 is 0.25 h, log10(500/400) is 0.097, log10(500/450) is 0.046, and
    // Absorbance is their difference, 0.051. A duty cycle of 0.45 becomes 45.0, while 0.125 prints
    // as 12.0. The last row has no newline.
    EXPECT_EQ(text,
              "Serial: X\nLabel: a;b\n\n"
              "Elapsed(h);Fluorescence;Raw(430nm);Raw(610nm);Absorbance;Abs1(430nm);Abs2(610nm);"
              "Temperature;Heater Duty Cycle;Tilted;\n"
              "0.25;850.0;400.0;450.0;0.051;0.097;0.046;37.0;45.0;0;\n"
              "1.5;12.0;899.0;500.0;-0.255;-0.255;0.0;36.5;12.0;1;");
}

TEST(CsvText, NoTiltColumnNoSamplesAndMissingBlanks) {
    Header old{{"Firmware Version", "1.27"}};
    EXPECT_FALSE(csv_has_tilt_column(old));
    EXPECT_FALSE(csv_has_tilt_column(Header{}));
    SampleSeries s = derive_series(old, rows_of({Row{"60", "400", "450", "850", "37", "0.5"}}));
    std::string text = csv_text({}, s, false);
    // Without blanks the three absorbances are a bare 0, not 0.0. With no summary lines the
    // separating empty line remains, so the text starts with a newline.
    EXPECT_EQ(text,
              "\nElapsed(h);Fluorescence;Raw(430nm);Raw(610nm);Absorbance;Abs1(430nm);Abs2(610nm);"
              "Temperature;Heater Duty Cycle;\n0.02;850.0;400.0;450.0;0;0;0;37.0;50.0;");
    std::string empty = csv_text({SummaryLine{"A"}}, derive_series(old, {}), false);
    EXPECT_TRUE(empty.ends_with("Abs2(610nm);Temperature;Heater Duty Cycle;")) << empty;
}

TEST(CsvText, NonAsciiSummaryLinesStayUtf8) {
    Header h{{"Calibration", "1.6.35"}, {"Detection E.Coli", "N/A"}, {"E.Coli/100mL", "1"}};
    Summary sum = format_dataset_header(h, 2);
    std::string text = csv_text(sum.lines, derive_series(h, {}), false);
    // The three escaped bytes are the UTF-8 form of the less-than-or-equal sign.
    EXPECT_NE(text.find("E.Coli/100mL \xE2\x89\xA4 1 (Auto)\n"), std::string::npos);
}

}  // namespace
}  // namespace nivaro
