// The series read their fields as plain decimals, round hours and heater in integers and look
// absorbances up by raw value. Each fast path must give the very double (sign of zero included)
// that the exact routines give: parse_decimal, round_to, log10.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/model/number_format.hpp"
#include "core/model/plain_decimal.hpp"
#include "core/model/series.hpp"
#include "core/model/series_rounding.hpp"

namespace nivaro {
namespace {

// Compares the stored bytes, because == would accept 0.0 where -0.0 is expected.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The derivation as written before the fast paths: every field through parse_decimal, every
// rounding through round_to.
double exact_hours(const std::string& text) {
    // EXPECT is used here because the ASSERT macros return without a value, which a function
    // returning double does not allow.
    double v = 0;
    EXPECT_TRUE(parse_decimal(text, v)) << text;
    return round_to(v / 3600.0, 2);
}
double exact_heater(const std::string& text) {
    double v = 0;
    EXPECT_TRUE(parse_decimal(text, v)) << text;
    // The product is itself a rounded double, and that product is what gets rounded: 1.005 * 100
    // is 100.49999999999999, not 100.5. A fast path working on the digits has to reproduce this.
    return round_to(v * 100.0, 0);
}

// A plain decimal is held as a sign, an integer made of all its digits, and the number of those
// digits after the point. "-012.50" becomes 1250 with 2 decimals and negative set: the leading
// zero vanishes, but the trailing one stays and counts as a decimal.
TEST(SeriesFastPaths, PlainDecimalTexts) {
    struct Case {
        const char* text;
        bool plain;
        std::uint64_t digits;
        int decimals;
        bool negative;
    };
    const Case cases[] = {
        {"54000", true, 54000, 0, false},
        {"-0", true, 0, 0, true},
        {"+7", true, 7, 0, false},
        {"007", true, 7, 0, false},  // leading zeros
        {" 0.607 ", true, 607, 3, false},
        {"-012.50", true, 1250, 2, true},
        {"999999999999999", true, 999999999999999, 0, false},  // 15 digits
        {"9999999999999999", false, 0, 0, false},              // 16: parse_decimal's work
        {"0.00000000000001", true, 1, 14, false},              // 15 digits with the zeros
        {"-123456789012345678901", false, 0, 0, false},        // wraps a 64-bit integer
        {"1.", false, 0, 0, false},
        {".5", false, 0, 0, false},
        {"1e3", false, 0, 0, false},
        {"1.2.3", false, 0, 0, false},
        {"", false, 0, 0, false},
        {"-", false, 0, 0, false},
        {"+-1", false, 0, 0, false},
        {"1 2", false, 0, 0, false},
        {"\t5", false, 0, 0, false},
        {"Elapsed_s", false, 0, 0, false},
    };
    for (const auto& c : cases) {
        PlainDecimal p;
        ASSERT_EQ(read_plain_decimal(c.text, p), c.plain) << c.text;
        // For a refused text only the refusal is checked; nothing is expected of the contents of
        // p.
        if (!c.plain) continue;
        EXPECT_EQ(p.digits, c.digits) << c.text;
        EXPECT_EQ(p.decimals, c.decimals) << c.text;
        EXPECT_EQ(p.negative, c.negative) << c.text;
        double exact = 0;
        ASSERT_TRUE(parse_decimal(c.text, exact)) << c.text;
        EXPECT_TRUE(same_bits(plain_decimal_value(p), exact)) << c.text;
    }
}

// Seconds s with s mod 36 = 18 are exact ties of the hundredths of an hour.
TEST(SeriesFastPaths, ElapsedHoursMatchExactRounding) {
    // Ties depend on the quotient as stored. 18 s is 0.005 h, stored slightly above the tie, so it
    // rounds to 0.01; 54 s is 0.015 h, stored slightly below it, so it also rounds to 0.01.
    // Integer arithmetic alone cannot see this difference.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "18",
                                      "-18",
                                      "54",
                                      "1818",
                                      "-1818",
                                      "0000000018",
                                      "+90",
                                      "900",
                                      "1000",
                                      "3600",
                                      "54000",
                                      "12.5",
                                      "-0.0",
                                      "35.18",
                                      "123456789",
                                      "9999999999999",  // below 1e13
                                      "10000000000018",
                                      "999999999999999"};  // exact routine
    // Every whole second within about 27 hours of zero on either side, so all remainders modulo 36
    // occur with both signs.
    for (int s = -100000; s <= 100000; s += 1) texts.push_back(std::to_string(s));
    std::mt19937_64 rng(20);
    for (int i = 0; i < 20000; ++i) texts.push_back(std::to_string(rng() % 10000000000000ULL));
    for (const auto& text : texts) {
        PlainDecimal p;
        ASSERT_TRUE(read_plain_decimal(text, p)) << text;
        double v = 0;
        parse_decimal(text, v);
        // The function takes the parsed digits together with the unrounded quotient; the reference
        // starts again from the text.
        ASSERT_TRUE(same_bits(elapsed_hours_rounded(p, v / 3600.0), exact_hours(text))) << text;
    }
}

TEST(SeriesFastPaths, HeaterPercentMatchesExactRounding) {
    // Includes halves such as 0.125, which is 12.5% and goes to the even 12, and small negatives
    // such as -0.004, which has to come out as -0.0.
    std::vector<std::string> texts = {
        "0.125",          "0.135",         "0.5",   "0",       "-0",       "-0.004",
        "-0.005",         "-0.015",        "1",     "0.607",   "00.607",   "+0.607",
        "0.6075",         "0.60750",       "0.605", "1.005",   "2.675",    "0.29",
        "0.57",           "123456789.012", "12345", "0.00005", "-0.00005", "0.0000000000005",
        "99999999999.999"};
    // Every fraction with up to four decimals, and random longer ones of both signs.
    for (int m = 0; m <= 20000; ++m) {
        for (int d = 0; d <= 4; ++d) {
            std::string digits = std::to_string(m);
            if (d > 0) {
                // Pads with zeros until one digit remains in front of the point. For m = 7 and d =
                // 3, "7" becomes "0007" and then "0.007".
                if (static_cast<int>(digits.size()) <= d)
                    digits.insert(0, static_cast<std::size_t>(d + 1) - digits.size(), '0');
                digits.insert(digits.size() - static_cast<std::size_t>(d), ".");
            }
            texts.push_back(digits);
            if (m % 7 == 0) texts.push_back("-" + digits);
        }
    }
    std::mt19937_64 rng(21);
    for (int i = 0; i < 20000; ++i) {
        std::string digits = std::to_string(rng() % 100000000000000ULL);
        // Position 0 means no point is inserted, since read_plain_decimal refuses a text that
        // starts with one.
        const std::size_t point = rng() % digits.size();
        if (point > 0) digits.insert(point, ".");
        texts.push_back(i % 2 ? "-" + digits : digits);
    }
    for (const auto& text : texts) {
        PlainDecimal p;
        ASSERT_TRUE(read_plain_decimal(text, p)) << text;
        double v = 0;
        parse_decimal(text, v);
        ASSERT_TRUE(same_bits(heater_percent_rounded(p, v), exact_heater(text))) << text;
    }
}

// A long dataset (so the absorbance table is used) of ordinary and awkward fields: every list
// equals the derivation done field by field with the exact routines.
TEST(SeriesFastPaths, LongDatasetMatchesExactDerivation) {
    const Header header{
        {"Firmware Version", "1.29"}, {"Blank_blue", "3739"}, {"Blank_orange", "3227"}};
    // Zero, negative zero and -4 have no computable absorbance. The last two entries are valid
    // numbers but not plain decimals, so they have to reach the exact parser.
    const char* awkward_raw[] = {
        "0", "5000", "5001", "-4", "12.5", "+17", "0017", "-0", "99999999999999999999", "1e3"};
    const char* awkward_seconds[] = {
        "-0", "18", "-18", "1818", "00054", "+36", "-123456789012345678901", "12.5"};
    const char* awkward_heater[] = {"0.125", "-0.005", "0.605", "1e-1", "-0", "0.6075"};
    // Raw pairs whose absorbances round to zeros of either sign (3741 and 3229 give -0.0).
    const std::pair<const char*, const char*> zero_pairs[] = {
        {"3741", "3229"}, {"3741", "3227"}, {"3738", "3229"}, {"3738", "3226"}, {"3739", "3227"}};
    std::mt19937 rng(22);
    Rows rows{Row{"Elapsed_s", "Raw_430", "Raw_610", "Fluo", "Temp", "HeaterDC"}};
    for (int i = 0; i < 3000; ++i) {
        // Steps of 18 s make every second row an exact tie of the hundredths of an hour.
        std::string t = std::to_string(i * 18), r430 = std::to_string(2500 + rng() % 1200),
                    r610 = std::to_string(2500 + rng() % 900),
                    fl = std::to_string(1 + rng() % 5000),
                    temp = std::to_string(rng() % 4000 / 100.0),
                    heat = "0." + std::to_string(rng() % 1000);
        // The different prime periods put awkward fields into different rows and now and then
        // combine them in one. Dividing i by the period before taking the remainder steps through
        // each list in turn.
        if (i % 11 == 0) r430 = awkward_raw[i / 11 % std::size(awkward_raw)];
        if (i % 13 == 0) r610 = awkward_raw[i / 13 % std::size(awkward_raw)];
        if (i % 17 == 0) t = awkward_seconds[i / 17 % std::size(awkward_seconds)];
        if (i % 19 == 0) heat = awkward_heater[i / 19 % std::size(awkward_heater)];
        // Comes after the single raw substitutions, so a pair always stays together, even in a row
        // where they applied too.
        if (i % 23 == 0) std::tie(r430, r610) = zero_pairs[i / 23 % std::size(zero_pairs)];
        rows.push_back(Row{t, r430, r610, fl, temp, heat});
    }
    const SampleSeries s = derive_series(header, rows);
    ASSERT_EQ(s.size(), rows.size() - 1);
    ASSERT_EQ(s.l_tilted.size(), s.size());
    std::size_t failures = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Sample i comes from row i + 1, because row 0 holds the column names.
        const Row& r = rows[i + 1];
        double f[6];
        for (std::size_t k = 0; k < 6; ++k) ASSERT_TRUE(parse_decimal(r[k], f[k])) << r[k];
        const double hours = f[0] / 3600.0;
        ASSERT_TRUE(same_bits(s.l_elapsed_r[i], hours)) << i;
        ASSERT_TRUE(same_bits(s.l_elapsed_h[i], round_to(hours, 2))) << r[0];
        ASSERT_TRUE(same_bits(s.l_raw430[i], f[1])) << r[1];
        ASSERT_TRUE(same_bits(s.l_raw610[i], f[2])) << r[2];
        ASSERT_TRUE(same_bits(s.l_temperature[i], f[4])) << r[4];
        ASSERT_TRUE(same_bits(s.l_heaterDC[i], round_to(f[5] * 100.0, 0))) << r[5];
        // Takes the parity from the last digit in the text, which also works for values too long
        // for a 64-bit integer. For "12.5" that digit is 5, so the flag is 1.
        const std::string last(1, r[0][r[0].find_last_of("0123456789")]);
        ASSERT_EQ(s.l_tilted[i], (last[0] - '0') & 1) << r[0];
        // Testing for zero first avoids the division; a negative raw value gives a negative ratio,
        // which has no logarithm.
        const bool computable = f[1] != 0 && f[2] != 0 && 3739 / f[1] > 0 && 3227 / f[2] > 0;
        ASSERT_EQ(s.l_abs_missing[i], computable ? 0 : 1) << r[1] << " " << r[2];
        if (!computable) {
            ++failures;
            continue;
        }
        const double a430 = round_to(std::log10(3739 / f[1]), 3);
        const double a610 = round_to(std::log10(3227 / f[2]), 3);
        ASSERT_TRUE(same_bits(s.l_abs430[i], a430)) << r[1];
        ASSERT_TRUE(same_bits(s.l_abs610[i], a610)) << r[2];
        // The difference is taken between the two already rounded absorbances and then rounded
        // again, which can differ from rounding the unrounded difference once.
        ASSERT_TRUE(same_bits(s.l_absorbance[i], round_to(a430 - a610, 3))) << i;
    }
    EXPECT_EQ(s.abs_failures, failures);
    const auto negative_zero = [](double v) { return v == 0.0 && std::signbit(v); };
    // Makes sure the dataset really produced a negative zero; otherwise the bitwise comparisons
    // would not have tested that case.
    EXPECT_TRUE(std::any_of(s.l_absorbance.begin(), s.l_absorbance.end(), negative_zero));
    EXPECT_GT(failures, 0u);
}

}  // namespace
}  // namespace nivaro
