#include "gui/reports/pdf_column_layout.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace nivaro::reports {

namespace {

constexpr double kLineSpacing = 1.2;  // times the font size

// The length of the UTF-8 character that starts with byte `c`.
std::size_t char_length(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The length in bytes of the longest prefix of `text` (whole characters, at least one) no wider
// than `width_pt`; text.size() when all of it fits. Prefixes of 1, 2, 4, ... characters are
// measured until one is too wide, then the boundary is halved down: a line costs measuring a few
// times its own length, never the rest of a long text.
std::size_t longest_fitting_prefix(std::string_view text, double width_pt, double size_pt,
                                   const TextWidth& width_of) {
    std::vector<std::size_t> ends;  // ends[k]: the byte after the first k + 1 characters
    auto count_to = [&](std::size_t chars) {
        std::size_t at = ends.empty() ? 0 : ends.back();
        while (ends.size() < chars && at < text.size()) {
            at = std::min(text.size(), at + char_length(static_cast<unsigned char>(text[at])));
            ends.push_back(at);
        }
        return ends.size();
    };
    auto fits = [&](std::size_t chars) {
        return width_of(std::string(text.substr(0, ends[chars - 1])), size_pt) <= width_pt;
    };
    std::size_t good = count_to(1);  // the first character goes on the line in any case
    std::size_t bad = 0;
    for (std::size_t probe = 2; bad == 0; probe *= 2) {
        const std::size_t chars = count_to(probe);
        if (chars <= good) return text.size();  // every character fits
        if (fits(chars))
            good = chars;
        else
            bad = chars;
    }
    while (bad - good > 1) {
        const std::size_t mid = good + (bad - good) / 2;
        (fits(mid) ? good : bad) = mid;
    }
    return ends[good - 1];
}

// Where the first line of `text` at `width_pt` ends and where the next one starts.
struct LineBreak {
    std::size_t piece_end = 0;
    std::size_t next = 0;
};

LineBreak first_line(std::string_view text, double width_pt, double size_pt,
                     const TextWidth& width_of) {
    if (text.empty()) return {};
    const std::size_t fits = longest_fitting_prefix(text, width_pt, size_pt, width_of);
    if (fits == text.size()) return {fits, fits};
    // Break after the last blank that fits (the pane's word wrap), else inside the word.
    std::size_t cut = fits;
    if (text[fits] != ' ') {
        const std::size_t blank = text.rfind(' ', fits);
        if (blank != std::string_view::npos &&
            text.substr(0, blank).find_first_not_of(' ') != std::string_view::npos)
            cut = blank;
    }
    std::size_t piece_end = cut;
    while (piece_end > 0 && text[piece_end - 1] == ' ') --piece_end;
    if (piece_end == 0) piece_end = cut;  // only blanks before the cut
    std::size_t next = cut;
    while (next < text.size() && text[next] == ' ') ++next;
    return {piece_end, next};
}

}  // namespace

std::vector<std::string> wrap_text(const std::string& text, double width_pt, double size_pt,
                                   const TextWidth& width_of) {
    std::vector<std::string> pieces;
    std::string_view rest = text;
    do {
        const LineBreak at = first_line(rest, width_pt, size_pt, width_of);
        pieces.emplace_back(rest.substr(0, at.piece_end));
        rest.remove_prefix(at.next);
    } while (!rest.empty());
    return pieces;
}

ColumnLayout layout_column(const std::vector<std::string>& lines, const ColumnSpace& space,
                           double size_pt, double min_size_pt, const TextWidth& width_of) {
    ColumnLayout layout;
    for (double size = size_pt;; size -= 0.5) {
        layout = {size, {}};
        double baseline = space.top_baseline_pt;
        const bool smallest = size - 0.5 < min_size_pt;
        bool overflows = false;  // a line fell below the space: a smaller size is tried
        for (std::size_t i = 0; i < lines.size() && !overflows; ++i) {
            // The width can depend on the height: each piece takes the width at its own place.
            std::string_view rest = lines[i];
            do {
                const LineBreak at =
                    first_line(rest, space.width_at(baseline, size), size, width_of);
                layout.lines.push_back({i, std::string(rest.substr(0, at.piece_end)), baseline});
                overflows = !smallest && baseline < space.lowest_baseline_pt - 1e-9;
                baseline -= kLineSpacing * size;
                rest.remove_prefix(at.next);
            } while (!rest.empty() && !overflows);
        }
        if (!overflows) return layout;
    }
}

}  // namespace nivaro::reports
