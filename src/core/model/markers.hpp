// Where the detection markers of the main chart go and what they say.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/model/dataset.hpp"

namespace nivaro {

struct Marker {
    double position = 0;     // hours
    std::string text;        // two lines: "<time>h\n<unit><sep><count>"
    std::string_view color;  // colour name of the marker line
};

// The fluorescence (E. coli) and absorbance markers, or none. Unit and colour come from the
// dataset's own measurement type; a dataset without a known calibration gets no markers.
std::optional<Marker> ec_marker(const Header& h, int count_floor);
std::optional<Marker> tc_marker(const Header& h, int count_floor);

// Marker text alignment: left-aligned (text right of the line) in the left 45 % of the view.
inline bool marker_text_left_aligned(double position, double x_min, double x_max) {
    return position < x_min + 0.45 * (x_max - x_min);
}
// The text is drawn only strictly inside the visible range.
inline bool marker_text_visible(double position, double x_min, double x_max) {
    return x_min < position && position < x_max;
}

}  // namespace nivaro
