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

// Letters of three widths, as in a real face: 'i' narrow, 'm' wide, the others between.
double varied_width(const std::string& text, double size_pt) {
    double w = 0;
    for (const char c : text) w += c == 'i' ? 0.25 : c == 'm' ? 0.9 : 0.5;
    return w * size_pt;
}

// The rule in its plainest form: the longest prefix that fits, grown a character at a time.
std::vector<std::string> wrap_one_by_one(std::string text, double width_pt) {
    std::vector<std::string> pieces;
    do {
        if (varied_width(text, 10) <= width_pt) {
            pieces.push_back(text);
            break;
        }
        std::size_t fits = 1;
        while (fits < text.size() && varied_width(text.substr(0, fits + 1), 10) <= width_pt) ++fits;
        std::size_t cut = fits;
        if (text[fits] != ' ') {
            const std::size_t blank = text.rfind(' ', fits);
            if (blank != std::string::npos && text.find_first_not_of(' ') < blank) cut = blank;
        }
        std::size_t end = cut;
        while (end > 0 && text[end - 1] == ' ') --end;
        pieces.push_back(text.substr(0, end == 0 ? cut : end));
        while (cut < text.size() && text[cut] == ' ') ++cut;
        text = text.substr(cut);
    } while (!text.empty());
    return pieces;
}

// Breaks found by halving are the ones growing a line a character at a time finds.
TEST(PdfColumnLayout, BreaksAreThoseOfTheLongestFittingLine) {
    unsigned seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 300; ++round) {
        std::string text;
        const unsigned length = next() % 120;
        for (unsigned i = 0; i < length; ++i) text += " imxab"[next() % 6];
        const double width = 5.0 + next() % 200;
        SCOPED_TRACE("\"" + text + "\" at " + std::to_string(width));
        EXPECT_EQ(wrap_text(text, width, 10, varied_width), wrap_one_by_one(text, width));
    }
}

// A label of 40,000 characters is wrapped measuring a few times its length, not the rest of
// the text for each line: a page with a long label takes no longer than its lines.
TEST(PdfColumnLayout, ALongLabelIsWrappedInLinearTime) {
    std::string label = "Label: ";
    while (label.size() < 40000) label += "sample site 12 ";
    label.pop_back();
    std::size_t measured = 0;
    const TextWidth counting = [&](const std::string& text, double size_pt) {
        measured += text.size();
        return kHalfEm(text, size_pt);
    };
    const std::vector<std::string> pieces = wrap_text(label, 5.0 * 60, 10, counting);
    EXPECT_GT(pieces.size(), 600u);
    EXPECT_LT(measured, 16 * label.size());

    // Laid out in a column too small for it at any size: each smaller size stops at the first
    // line that falls below the space, and only the smallest lays all of it.
    ColumnSpace space;
    space.top_baseline_pt = 700;
    space.lowest_baseline_pt = 100;
    space.width_at = [](double, double) { return 300.0; };
    measured = 0;
    const ColumnLayout layout = layout_column({"Serial: NV", label}, space, 10, 6, counting);
    EXPECT_EQ(layout.size_pt, 6);
    EXPECT_LT(measured, 32 * label.size());
    std::string joined;
    for (const PlacedLine& l : layout.lines)
        if (l.source == 1) joined += l.text + ' ';
    EXPECT_EQ(joined, label + ' ');
}

}  // namespace
}  // namespace nivaro::reports
