/*
 * Checks how derive_series turns a header and text rows into parallel lists with one entry per
 * sample. The header supplies the blanks for the absorbances and the firmware version that decides
 * whether tilt flags exist. Row helpers fill in ordinary fields, so each test names just the ones
 * it is about. Bad input is expected to leave the lists aligned and to show up in flags and
 * counters.
 */
#include "core/model/series.hpp"

#include <gtest/gtest.h>

#include "core/model/number_format.hpp"

namespace nivaro {
namespace {

// Arguments follow the column order: seconds, raw 430, raw 610, fluorescence, temperature and
// heater fraction.
Row row(const char* s, const char* r430 = "400", const char* r610 = "450", const char* fl = "100",
        const char* t = "30.5", const char* h = "0.5") {
    return Row{s, r430, r610, fl, t, h};
}

Header blanks(const char* fw = "1.28") {
    return Header{{"Firmware Version", fw}, {"Blank_blue", "500"}, {"Blank_orange", "500"}};
}

TEST(Series, FirstRowIsNeverASample) {
    EXPECT_TRUE(derive_series(blanks(), {}).empty());
    EXPECT_TRUE(derive_series(blanks(), {row("900")}).empty());
    // The first row is dropped by position, not by content, so the valid 900 s row is lost and
    // 3600 s becomes the first sample.
    SampleSeries s = derive_series(blanks(), {row("900"), row("3600")});  // no column row sent
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s.l_elapsed_h[0], 1.0);
}

TEST(Series, TimesHeaterAndAbsorbance) {
    Header h{{"Firmware Version", "1.28"}, {"Blank_blue", "500"}, {"Blank_orange", "500"}};
    SampleSeries s = derive_series(h, {Row{"Elapsed_s", "a", "b", "c", "d", "e"},
                                       row("900", "400", "450", "850", "37", "0.125"),
                                       row("1000", "400", "450", "1", "36.5", "0.5"), row("-3")});
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s.l_elapsed_h[0], 0.25);
    EXPECT_EQ(s.l_elapsed_r[0], 0.25);
    // l_elapsed_h holds hours rounded to two decimals, while l_elapsed_r keeps the full quotient.
    EXPECT_EQ(s.l_elapsed_h[1], 0.28);
    EXPECT_EQ(s.l_elapsed_r[1], 1000.0 / 3600.0);
    EXPECT_EQ(s.l_heaterDC[0], 12.0);  // 12.5 ties to even
    EXPECT_EQ(s.l_heaterDC[1], 50.0);
    // log10(500/400) is 0.0969 and log10(500/450) is 0.0458. They round to 0.097 and 0.046, and
    // the difference of the rounded values is 0.051.
    EXPECT_EQ(repr(s.l_abs430[0]), "0.097");
    EXPECT_EQ(repr(s.l_abs610[0]), "0.046");
    EXPECT_EQ(repr(s.l_absorbance[0]), "0.051");
    EXPECT_EQ(s.l_tilted, (std::vector<int>{0, 0, 1}));  // -3 is odd
    EXPECT_EQ(s.abs_failures, 0u);
}

TEST(Series, NegativeZeroAbsorbanceKeepsItsSign) {
    Header h{{"Firmware Version", "1.28"}, {"Blank_blue", "899"}, {"Blank_orange", "450"}};
    SampleSeries s = derive_series(h, {row("0"), row("60", "900", "450")});
    // log10(899/900) is about -0.0005, just short of the tie at three decimals, so it rounds to
    // zero and keeps its minus sign.
    EXPECT_EQ(repr(s.l_abs430[0]), "-0.0");
}

TEST(Series, TiltFlagsNeedFirmware128) {
    EXPECT_EQ(derive_series(blanks("1.28"), {row("0"), row("61")}).l_tilted.size(), 1u);
    SampleSeries old = derive_series(blanks("1.27"), {row("0"), row("61")});
    EXPECT_TRUE(old.l_tilted.empty());
    // Firmware that is too old and firmware that is absent both give no flags, but only the absent
    // one is reported as missing.
    EXPECT_FALSE(old.firmware_missing);
    Header none{{"Blank_blue", "500"}, {"Blank_orange", "500"}};
    SampleSeries missing = derive_series(none, {row("0"), row("61")});
    EXPECT_TRUE(missing.l_tilted.empty());
    EXPECT_TRUE(missing.firmware_missing);
    EXPECT_TRUE(derive_series(blanks("abc"), {row("0"), row("61")}).l_tilted.empty());
}

TEST(Series, UncomputableAbsorbanceGivesOneIntegerZeroPerSample) {
    struct Case {
        Header header;
        Row sample;
    };
    const Case cases[] = {
        {Header{}, row("60")},                                                     // no blanks
        {Header{{"Blank_blue", "500"}}, row("60")},                                // orange missing
        {Header{{"Blank_blue", "x"}, {"Blank_orange", "500"}}, row("60")},         // not a number
        {Header{{"Blank_blue", "500"}, {"Blank_orange", "500"}}, row("60", "0")},  // raw 0
        {Header{{"Blank_blue", "500"}, {"Blank_orange", "500"}}, row("60", "-4")},  // no log
        {Header{{"Blank_blue", "0"}, {"Blank_orange", "500"}}, row("60")},          // log of 0
    };
    for (const auto& c : cases) {
        SampleSeries s = derive_series(c.header, {row("0"), c.sample, row("120")});
        ASSERT_EQ(s.l_abs_missing.size(), 2u);
        EXPECT_EQ(s.l_abs_missing[0], 1);
        EXPECT_EQ(s.l_abs430[0], 0.0);
        // A missing absorbance still takes a slot, so an index stays valid across the lists.
        EXPECT_EQ(s.l_absorbance.size(), s.l_elapsed_h.size());
        // Not exactly 1, because a bad blank spoils both samples while a bad raw value spoils just
        // one.
        EXPECT_GE(s.abs_failures, 1u);
    }
    // One bad raw value spoils only its own sample.
    SampleSeries s = derive_series(blanks(), {row("0"), row("60", "0"), row("120")});
    EXPECT_EQ(s.l_abs_missing, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(s.abs_failures, 1u);
}

TEST(Series, HugeIntegerFieldsKeepTheirValue) {
    SampleSeries s = derive_series(blanks(), {row("0"), row("-123456789012345678901", "-5")});
    ASSERT_EQ(s.size(), 1u);
    // The value does not fit in 64 bits, yet it is kept as a double and its parity is still taken
    // from the last digit, 1.
    EXPECT_EQ(s.l_elapsed_r[0], -123456789012345678901.0 / 3600.0);
    EXPECT_EQ(s.l_tilted[0], 1);
}

TEST(Series, RepeatedColumnRowIsSkippedNotParsed) {
    SampleSeries s = derive_series(
        blanks(), {row("0"), row("60"), Row{"Elapsed_s", "a", "b", "c", "d", "e"}, row("120")});
    EXPECT_EQ(s.size(), 2u);
    EXPECT_EQ(s.l_tilted.size(), 2u);
    // The first row is dropped without being counted; the counter covers just the repeated column
    // row.
    EXPECT_EQ(s.rows_skipped, 1u);
}

}  // namespace
}  // namespace nivaro
