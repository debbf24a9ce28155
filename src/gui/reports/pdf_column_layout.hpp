// Fitting a text column of the report into its place: a line too wide for the column goes on
// over the next lines (as the summary pane wraps it), and a column that would then run into
// what lies below it is set in a smaller font until it fits.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace nivaro::reports {

// The width of a text in points at a font size.
using TextWidth = std::function<double(const std::string& text, double size_pt)>;

// Breaks `text` into pieces no wider than `width_pt`: after the last blank that fits (the
// blanks at a break are dropped), or inside a word wider than the whole width. A text that fits
// is one piece, unchanged; an empty text is one empty piece.
std::vector<std::string> wrap_text(const std::string& text, double width_pt, double size_pt,
                                   const TextWidth& width_of);

struct ColumnSpace {
    double top_baseline_pt = 0;     // the first line's baseline, from the page's bottom
    double lowest_baseline_pt = 0;  // no baseline may lie below this
    // The width free for a line whose baseline is at `baseline_pt` at font size `size_pt`.
    std::function<double(double baseline_pt, double size_pt)> width_at;
};

struct PlacedLine {
    std::size_t source = 0;  // the index of the column line it comes from
    std::string text;
    double baseline_pt = 0;
};

struct ColumnLayout {
    double size_pt = 0;
    std::vector<PlacedLine> lines;
};

// Lines `lines` at `size_pt`, 1.2 x size apart, each wrapped to the width at its place. When
// the last baseline would fall below `space.lowest_baseline_pt`, the size goes down in half
// points (down to `min_size_pt`) until it fits. A column whose lines all fit at `size_pt` is
// placed exactly as lines one under the other.
ColumnLayout layout_column(const std::vector<std::string>& lines, const ColumnSpace& space,
                           double size_pt, double min_size_pt, const TextWidth& width_of);

}  // namespace nivaro::reports
