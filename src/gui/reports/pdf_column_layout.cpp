#include "gui/reports/pdf_column_layout.hpp"

#include <algorithm>
#include <utility>

namespace nivaro::reports {

namespace {

constexpr double kLineSpacing = 1.2;  // times the font size

// The length of the UTF-8 character that starts with byte `c`.
std::size_t char_length(unsigned char c) {
    return c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// The longest prefix of `text` (whole characters, at least one) no wider than `width_pt`.
std::size_t longest_fitting_prefix(const std::string& text, double width_pt, double size_pt,
                                   const TextWidth& width_of) {
    std::size_t fits = char_length(static_cast<unsigned char>(text[0]));
    for (std::size_t end = fits; end < text.size();) {
        const std::size_t next = end + char_length(static_cast<unsigned char>(text[end]));
        if (width_of(text.substr(0, next), size_pt) > width_pt) break;
        fits = end = next;
    }
    return std::min(fits, text.size());
}

}  // namespace

namespace {

// The first line of `text` at `width_pt` and what goes on to the next lines.
std::pair<std::string, std::string> first_line(const std::string& text, double width_pt,
                                               double size_pt, const TextWidth& width_of) {
    if (text.empty() || width_of(text, size_pt) <= width_pt) return {text, {}};
    const std::size_t fits = longest_fitting_prefix(text, width_pt, size_pt, width_of);
    // Break after the last blank that fits (the pane's word wrap), else inside the word.
    std::size_t cut = fits;
    if (fits < text.size() && text[fits] != ' ') {
        const std::size_t blank = text.rfind(' ', fits);
        if (blank != std::string::npos && text.find_first_not_of(' ') < blank) cut = blank;
    }
    std::size_t piece_end = cut;
    while (piece_end > 0 && text[piece_end - 1] == ' ') --piece_end;
    if (piece_end == 0) piece_end = cut;  // only blanks before the cut
    std::size_t next = cut;
    while (next < text.size() && text[next] == ' ') ++next;
    return {text.substr(0, piece_end), text.substr(next)};
}

}  // namespace

std::vector<std::string> wrap_text(const std::string& text, double width_pt, double size_pt,
                                   const TextWidth& width_of) {
    std::vector<std::string> pieces;
    std::string rest = text;
    do {
        auto [piece, more] = first_line(rest, width_pt, size_pt, width_of);
        pieces.push_back(std::move(piece));
        rest = std::move(more);
    } while (!rest.empty());
    return pieces;
}

ColumnLayout layout_column(const std::vector<std::string>& lines, const ColumnSpace& space,
                           double size_pt, double min_size_pt, const TextWidth& width_of) {
    ColumnLayout layout;
    for (double size = size_pt;; size -= 0.5) {
        layout = {size, {}};
        double baseline = space.top_baseline_pt;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // The width can depend on the height: each piece takes the width at its own place.
            std::string rest = lines[i];
            do {
                auto [piece, more] =
                    first_line(rest, space.width_at(baseline, size), size, width_of);
                layout.lines.push_back({i, std::move(piece), baseline});
                baseline -= kLineSpacing * size;
                rest = std::move(more);
            } while (!rest.empty());
        }
        const double last =
            layout.lines.empty() ? space.top_baseline_pt : layout.lines.back().baseline_pt;
        if (last >= space.lowest_baseline_pt - 1e-9 || size - 0.5 < min_size_pt) return layout;
    }
}

}  // namespace nivaro::reports
