/*
 * Checks the conversions between numbers and text: shortest form, fixed and exponent forms,
 * decimal rounding, count text and strict parsing. Expected results come from a golden table, from
 * hand-picked edges and from random values compared with the standard library's own conversions.
 * Texts are compared where the sign of zero matters, since -0.0 and 0.0 are equal as doubles. The
 * last test switches the process locale and has to switch it back before it ends.
 */
#include "core/model/number_format.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "core/model/summary.hpp"
#include "support/comma_locale.hpp"

namespace nivaro {
namespace {

// Every vector of the shared number table: repr, round0..3, fmt0f, fmt2e and count.
TEST(NumberFormat, GoldenVectors) {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/golden/numbers.tsv");
    ASSERT_TRUE(in) << "golden table missing";
    std::string line;
    std::getline(in, line);  // column names
    // Counts the vectors compared, so that a table holding nothing but its column names fails
    // instead of passing silently.
    int checked = 0;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        std::string kind, input, expected;
        std::getline(fields, kind, '\t');
        std::getline(fields, input, '\t');
        std::getline(fields, expected, '\t');
        std::string actual;
        if (kind == "count") {
            // A count vector packs two numbers into its input field, the count and the floor, as
            // "count|floor".
            auto bar = input.find('|');
            double x = std::strtod(input.substr(0, bar).c_str(), nullptr);
            actual = format_count(x, std::atoi(input.c_str() + bar + 1));
        } else {
            double x = std::strtod(input.c_str(), nullptr);
            if (kind == "repr")
                actual = repr(x);
            else if (kind.rfind("round", 0) == 0)
                actual = repr(round_to(x, kind[5] - '0'));
            else if (kind == "fmt0f")
                actual = format_fixed0(x);
            else if (kind == "fmt2e")
                actual = format_exp2(x);
            else
                FAIL() << "unknown kind " << kind;
        }
        EXPECT_EQ(actual, expected) << kind << " " << input;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

TEST(NumberFormat, ReprKeepsSignAndLayout) {
    EXPECT_EQ(repr(-0.0), "-0.0");
    EXPECT_EQ(repr(1e16), "1e+16");
    // This is the largest double below 1e16, because doubles are 2 apart here. It is still written
    // in full, while 1e16 itself switches to the exponent form.
    EXPECT_EQ(repr(9999999999999998.0), "9999999999999998.0");
    EXPECT_EQ(repr(0.0001), "0.0001");
    EXPECT_EQ(repr(1.5e-7), "1.5e-07");
    EXPECT_EQ(repr(1e100), "1e+100");
    EXPECT_EQ(repr(123456.789), "123456.789");
}

// Short decimals take a fast path; it must print exactly what the general shortest form does.
TEST(NumberFormat, ShortDecimalsMatchShortestFixedForm) {
    std::mt19937_64 rng(7);
    const double scales[] = {1, 10, 100, 1000, 3600, 7};
    for (int i = 0; i < 200000; ++i) {
        // The numerator runs from -1e11 to just under 1e11. Dividing by 1 to 1000 leaves at most
        // three decimals, while 3600 and 7 mostly give long fractions, so both short and long
        // results are covered.
        double v =
            static_cast<double>(static_cast<long long>(rng() % 200000000000ULL) - 100000000000LL) /
            scales[i % 6];
        // Every third value is scaled down to at most 1e5 and rounded to 0 to 3 decimals, which
        // adds many small short decimals and zeros.
        if (i % 3 == 0) v = round_to(v / 1e6, static_cast<int>(i % 4));
        char buf[64];
        auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
        std::string expected(buf, res.ptr);
        // std::to_chars writes whole numbers without a point, whereas repr always marks them as
        // floating: 5000 becomes "5000.0".
        if (expected.find('.') == std::string::npos) expected += ".0";
        if (std::fabs(v) < 1e-4 && v != 0) continue;  // exponent form, checked elsewhere
        ASSERT_EQ(repr(v), expected) << i;
    }
}

// The fast path's own boundaries: whole numbers, thousandths with and without trailing zeros,
// the sign of zero, and the largest magnitudes it takes and the first it leaves alone.
TEST(NumberFormat, ShortDecimalEdges) {
    const std::pair<double, const char*> cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {5000.0, "5000.0"},
        {-3.0, "-3.0"},
        {9.0, "9.0"},
        {10.0, "10.0"},
        {99.0, "99.0"},
        {100.0, "100.0"},
        {12345.0, "12345.0"},
        {99999999999.0, "99999999999.0"},
        {99999999999.999, "99999999999.999"},
        {1e11, "100000000000.0"},
        {0.001, "0.001"},
        {0.01, "0.01"},
        {0.1, "0.1"},
        {0.25, "0.25"},
        {-0.051, "-0.051"},
        {10.05, "10.05"},
        {35.12, "35.12"},
        {1000.0 / 3600.0, "0.2777777777777778"},
        {0.0001, "0.0001"},
        {0.0005, "0.0005"},
        {1e-5, "1e-05"},
        {9007199254740993.0, "9007199254740992.0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(repr(value), text) << text;
        char buf[kMaxReprLength];
        // The string is built from the buffer and the value write_repr returns, so the text needs
        // no terminating null. kMaxReprLength has to be large enough for every case in the table.
        EXPECT_EQ(std::string(buf, write_repr(buf, value)), text) << text;
    }
}

// The stored binary value decides, not the decimal as typed. 12.5 and 0.125 are exact in binary,
// so they are real ties and go to the even digit, giving 12 and 0.12.
TEST(NumberFormat, RoundingTiesGoToEvenOnTheExactValue) {
    EXPECT_EQ(round_to(12.5, 0), 12.0);
    EXPECT_EQ(round_to(13.5, 0), 14.0);
    EXPECT_EQ(round_to(2.675, 2), 2.67);  // 2.675 is stored just below the tie
    EXPECT_EQ(round_to(0.125, 2), 0.12);
    EXPECT_EQ(repr(round_to(-0.0004, 3)), "-0.0");
    EXPECT_EQ(round_to(1000.0 / 3600.0, 2), 0.28);
    // Far from a tie the fast path must agree with the exact rounding.
    for (int i = -5000; i <= 5000; ++i) {
        double x = i / 3600.0 * 1.37;
        char buf[64];
        // printf rounds the exact binary value, which makes it an independent reference for three
        // decimals.
        std::snprintf(buf, sizeof buf, "%.3f", x);
        ASSERT_EQ(round_to(x, 3), std::strtod(buf, nullptr)) << x;
    }
}

TEST(NumberFormat, ParsesWholeTextsOnly) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Spaces around a number are accepted but tabs are not. A point needs digits on both sides, an
    // exponent needs its digits, and the words nan and inf and hexadecimal are refused.
    const Case cases[] = {
        {"1.28", true, 1.28}, {" 3.05 ", true, 3.05},   {"+2", true, 2},    {"-0.5", true, -0.5},
        {"1e3", true, 1000},  {"5.4e+07", true, 5.4e7}, {"", false, 0},     {"1.", false, 0},
        {".5", false, 0},     {"1.2.3", false, 0},      {"N/A", false, 0},  {"nan", false, 0},
        {"inf", false, 0},    {"1,5", false, 0},        {"0x10", false, 0}, {"--1", false, 0},
        {"1.28\t", false, 0}, {"\t1.28", false, 0},     {"-0", true, -0.0}, {"1e", false, 0},
    };
    for (const auto& c : cases) {
        double v = -99;
        EXPECT_EQ(parse_decimal(c.text, v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
            // EXPECT_EQ treats -0.0 and 0.0 as equal, so the sign of "-0" needs its own check.
            EXPECT_EQ(std::signbit(v), std::signbit(c.value)) << c.text;
        }
    }
    // Short plain decimals take a fast path; it must agree with strtod to the last bit.
    std::mt19937_64 rng(11);
    for (int i = 0; i < 100000; ++i) {
        // At most 15 digits, so the digits taken as a whole number are exactly representable in a
        // double.
        std::string text = std::to_string(rng() % 1000000000000000ULL);
        const std::size_t point = rng() % text.size();
        // Position 0 leaves a whole number. A point there would give a text like ".5", which
        // parse_decimal refuses.
        if (point > 0) text.insert(point, ".");
        if (i % 2) text.insert(0, "-");
        double v = 0;
        ASSERT_TRUE(parse_decimal(text, v)) << text;
        ASSERT_EQ(v, std::strtod(text.c_str(), nullptr)) << text;
    }
    long long n;
    EXPECT_TRUE(parse_integer("-3", n));
    EXPECT_EQ(n, -3);
    EXPECT_TRUE(parse_integer("+54000", n));
    EXPECT_FALSE(parse_integer("1.0", n));
    EXPECT_FALSE(parse_integer("", n));
    EXPECT_FALSE(parse_integer("+-1", n));
    EXPECT_TRUE(parse_integer("99999999999999999999999", n));  // still an integer, saturated
}

}  // namespace
}  // namespace nivaro

namespace nivaro {
namespace {

// Every number text is the same under a comma-decimal process locale (as Qt sets it from the
// environment) as in the C locale, and so is every number read.
TEST(NumberFormat, SameTextsUnderACommaDecimalLocale) {
    const double values[] = {1.65,       0.0,   -0.0, 2.675,  0.125,    9999.5,
                             12038264.5, 4.6e6, 1e-5, 1.5e16, 330865.6, -0.0004};
    // Builds one report of all written and parsed numbers, so the two locales can be compared as
    // two strings.
    auto texts = [&] {
        std::string out;
        for (double v : values) {
            out += format_fixed0(v) + " " + format_fixed2(v) + " " + format_exp2(v) + " " +
                   repr(v) + " " + repr(round_to(v, 2)) + " " + repr(round_to(v, 3)) + " " +
                   format_count(v, 2) + "\n";
        }
        // Numbers too large for a double are accepted as infinity with their sign, and those too
        // small become 0.0; neither is refused.
        for (const char* text : {"1.5", "-2.75e3", "1.5e400", "-1.5e400", "1.5e-400", "0.5e-330"}) {
            double v = -99;
            out +=
                std::string(text) + (parse_decimal(text, v) ? " -> " + repr(v) : " refused") + "\n";
        }
        return out;
    };
    const std::string in_c = texts();
    // These checks anchor the C-locale report itself; without them two equally wrong reports would
    // still compare equal.
    EXPECT_NE(in_c.find("1.65 1.65e+00"), std::string::npos) << in_c;
    EXPECT_NE(in_c.find("1.5e400 -> inf"), std::string::npos) << in_c;
    EXPECT_NE(in_c.find("-1.5e400 -> -inf"), std::string::npos) << in_c;
    EXPECT_NE(in_c.find("1.5e-400 -> 0.0"), std::string::npos) << in_c;
    ASSERT_TRUE(testing::use_comma_locale()) << "no comma-decimal locale (package locales)";
    const std::string in_comma = texts();
    // The locale belongs to the whole process, so it is restored before the comparison, and tests
    // run later see the C locale whatever the outcome.
    testing::use_c_locale();
    EXPECT_EQ(in_comma, in_c);
}

}  // namespace
}  // namespace nivaro
