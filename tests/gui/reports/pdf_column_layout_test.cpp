// Fitting the report's text columns: wrapping as the pane does, and a smaller font when the
// wrapped column would run into what lies below it.
#include "gui/reports/pdf_column_layout.hpp"

#include <gtest/gtest.h>

namespace nivaro::reports {
namespace {

// Every character is half the font size wide.
const TextWidth kHalfEm = [](const std::string& text, double size_pt) {
    return 0.5 * size_pt * static_cast<double>(text.size());
};

TEST(PdfColumnLayout, WrapsAtBlanksElseInsideAWord) {
    struct Case {
        const char* text;
        double width_chars;  // at 10 pt: 5 points a character
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"fits exactly", 12, {"fits exactly"}},
        {"", 5, {""}},
        {"Label: a chain-of-custody note", 12, {"Label: a", "chain-of-cus", "tody note"}},
        {"two  blanks between", 6, {"two", "blanks", "betwee", "n"}},
        {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
        {"  lead", 3, {"  l", "ead"}},  // leading blanks stay, as in the pane
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wrap_text(c.text, 5.0 * c.width_chars, 10, kHalfEm), c.pieces);
    }
    // A character of several bytes is never cut.
    EXPECT_EQ(wrap_text("\xE2\x89\xA4\xE2\x89\xA4", 5.0 * 3, 10, kHalfEm),
              (std::vector<std::string>{"\xE2\x89\xA4", "\xE2\x89\xA4"}));
}

TEST(PdfColumnLayout, ShrinksOnlyAColumnThatWouldNotFit) {
    ColumnSpace space;
    space.top_baseline_pt = 100;
    space.lowest_baseline_pt = 64;  // room for four lines at 10 pt (12 points apart)
    space.width_at = [](double, double) { return 100.0; };  // 20 characters at 10 pt
    const std::vector<std::string> short_lines{"one", "two", "three", "four"};
    const ColumnLayout fits = layout_column(short_lines, space, 10, 6, kHalfEm);
    EXPECT_EQ(fits.size_pt, 10);
    ASSERT_EQ(fits.lines.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(fits.lines[i].source, i);
        EXPECT_EQ(fits.lines[i].text, short_lines[i]);
        EXPECT_DOUBLE_EQ(fits.lines[i].baseline_pt, 100 - 12.0 * double(i));
    }
    // A long second line takes two more lines at 10 pt: the column gets smaller until the
    // last baseline is inside the space again, and every word is kept.
    const std::vector<std::string> long_lines{"one", std::string(50, 'x'), "three", "four"};
    const ColumnLayout shrunk = layout_column(long_lines, space, 10, 6, kHalfEm);
    EXPECT_LT(shrunk.size_pt, 10);
    EXPECT_GE(shrunk.lines.back().baseline_pt, space.lowest_baseline_pt);
    std::string second;
    for (const PlacedLine& l : shrunk.lines)
        if (l.source == 1) second += l.text;
    EXPECT_EQ(second, long_lines[1]);
    // The width may depend on the height: each piece gets the width at its own baseline.
    space.lowest_baseline_pt = 0;
    space.width_at = [](double baseline, double) { return baseline > 90 ? 25.0 : 100.0; };
    const ColumnLayout stepped = layout_column({"aaaaa bbbbb ccccc"}, space, 10, 6, kHalfEm);
    ASSERT_EQ(stepped.lines.size(), 2u);
    EXPECT_EQ(stepped.lines[0].text, "aaaaa");
    EXPECT_EQ(stepped.lines[1].text, "bbbbb ccccc");
}

}  // namespace
}  // namespace nivaro::reports
