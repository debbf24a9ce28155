/*
 * Checks how output file names are fitted into a byte limit and kept apart within one run.
 * fit_file_name cuts a long name in the middle and puts a suffix before the extension;
 * unique_file_names takes the wanted names with their numbers and uses a number as suffix where
 * names clash. The two meet in the last test, where cutting itself creates the clash.
 */
#include "core/reports/output_names.hpp"

#include <gtest/gtest.h>

#include <set>

namespace nivaro {
namespace {

// Needs a non-empty string, since it reads the last byte.
bool valid_utf8_cut(const std::string& s) {
    // No character is cut: every continuation byte follows a lead byte or another one.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Bytes of the form 10xxxxxx continue a character: 0xA9 does and is checked against the
        // byte before it, while 0xC3 is a lead byte and is skipped.
        if ((c & 0xC0) != 0x80) continue;
        if (i == 0) return false;
        const unsigned char before = static_cast<unsigned char>(s[i - 1]);
        if (before < 0x80) return false;
    }
    const unsigned char last = static_cast<unsigned char>(s.back());
    // A lead byte at the very end has lost its continuation.
    return last < 0xC0;
}

TEST(OutputNames, ShortNamesStayAndSuffixesGoBeforeTheExtension) {
    EXPECT_EQ(fit_file_name("Nivaro_A_B.csv"), "Nivaro_A_B.csv");
    EXPECT_EQ(fit_file_name("Nivaro_A_B.csv", "-3"), "Nivaro_A_B-3.csv");
    EXPECT_EQ(fit_file_name("Nivaro_.._x.pdf", "-2"), "Nivaro_.._x-2.pdf");
    // 7 bytes of "Nivaro_" and 4 of ".csv" make up the 11, so the name is exactly at the limit and
    // must stay whole.
    const std::string limit = "Nivaro_" + std::string(kMaxFileNameBytes - 11, 'a') + ".csv";
    ASSERT_EQ(limit.size(), kMaxFileNameBytes);
    EXPECT_EQ(fit_file_name(limit), limit);
}

TEST(OutputNames, LongNamesAreCutInTheMiddleOfTheHeaderPart) {
    const std::string part =
        "SERIAL_" + std::string(150, 'x') + "END" + std::string(150, 'y') + "_2024_05_17_15_59_02";
    for (const std::string suffix : {"", "-12"}) {
        SCOPED_TRACE(suffix);
        const std::string name = fit_file_name("Nivaro_" + part + ".csv", suffix);
        EXPECT_EQ(name.size(), kMaxFileNameBytes);
        EXPECT_EQ(name.rfind("Nivaro_SERIAL_xxx", 0), 0u) << name;
        EXPECT_NE(name.find("..."), std::string::npos);
        // The 24 bytes are 20 of the time and 4 of the extension; the suffix sits between them.
        EXPECT_EQ(name.substr(name.size() - 24 - suffix.size()),
                  "_2024_05_17_15_59_02" + suffix + ".csv");
    }
    // Multi-byte characters are never cut, also when the cut falls inside one.
    std::string accents;
    for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";  // é
    // Four limits in a row move the cut across both bytes of a character.
    for (std::size_t max : {100u, 101u, 102u, 103u}) {
        const std::string name = fit_file_name("Nivaro_" + accents + ".pdf", "", max);
        EXPECT_LE(name.size(), max);
        // Dropping split characters may leave the name up to two bytes short of the limit.
        EXPECT_GE(name.size(), max - 2);
        // Without the 4 bytes of ".pdf" the last byte belongs to the kept end of the accents.
        EXPECT_TRUE(valid_utf8_cut(name.substr(0, name.size() - 4))) << name;
    }
}

TEST(OutputNames, NamesAreUniqueAndASuffixSkipsNamesOfTheRun) {
    struct Case {
        std::vector<std::string> wanted;
        std::vector<std::string> names;
    };
    // A repeated name starts at its own number and counts up past names wanted anywhere in the
    // run, even later. In the first case the third entry tries X-3, which is taken, and gets X-4;
    // in the second, X-2 is wanted by the entry after it, so it gets X-3.
    const Case cases[] = {
        {{"X.csv", "X-3.csv", "X.csv"}, {"X.csv", "X-3.csv", "X-4.csv"}},
        {{"X.csv", "X.csv", "X-2.csv"}, {"X.csv", "X-3.csv", "X-2.csv"}},
        {{"X.csv", "X.csv", "X.csv", "X-4.csv"}, {"X.csv", "X-2.csv", "X-3.csv", "X-4.csv"}},
        {{"X.csv", "X-2.csv", "X-3.csv", "X.csv", "X.csv"},
         {"X.csv", "X-2.csv", "X-3.csv", "X-4.csv", "X-5.csv"}},
        {{"A.csv", "B.csv", "A.pdf"}, {"A.csv", "B.csv", "A.pdf"}},
    };
    for (const Case& c : cases) {
        std::vector<std::size_t> numbers;
        // Numbers are positions counted from 1.
        for (std::size_t i = 0; i < c.wanted.size(); ++i) numbers.push_back(i + 1);
        const std::vector<OutputName> got = unique_file_names(c.wanted, numbers);
        std::vector<std::string> names;
        for (const auto& n : got) names.push_back(n.name);
        EXPECT_EQ(names, c.names) << ::testing::PrintToString(c.wanted);
    }
}

TEST(OutputNames, ShortenedNamesStayUniqueAndSaySo) {
    // Two long names that differ only in their middle become equal when cut: the second one
    // gets its number and still fits.
    const std::string a =
        "Nivaro_" + std::string(200, 'a') + "MIDDLE1" + std::string(200, 'z') + ".csv";
    const std::string b =
        "Nivaro_" + std::string(200, 'a') + "MIDDLE2" + std::string(200, 'z') + ".csv";
    const std::vector<OutputName> got = unique_file_names({a, b, "Nivaro_short.csv"}, {1, 2, 3});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[0].name, got[1].name);
    EXPECT_TRUE(got[0].shortened);
    EXPECT_TRUE(got[1].shortened);
    EXPECT_FALSE(got[2].shortened);
    for (const auto& n : got) EXPECT_LE(n.name.size(), kMaxFileNameBytes);
    // The suffix is the second entry's number, and it must survive the cutting.
    EXPECT_EQ(got[1].name.substr(got[1].name.size() - 6), "-2.csv");
}

}  // namespace
}  // namespace nivaro
