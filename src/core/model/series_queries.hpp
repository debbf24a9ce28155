// Questions the chart interactions ask of the sample series.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace nivaro {

// The sample time nearest to `position`; the earlier of equally near times wins, and the
// search starts from 0 hours, so a position nearer to 0 than to every sample gives 0.
double get_closest_point_x(const std::vector<double>& l_elapsed_r, double position);

// The padded y range of `search_list` over the samples whose unrounded hour lies in
// [x_min, x_max]. No value when the window holds no sample.
std::optional<std::pair<double, double>> get_min_max_w_offset(
    const std::vector<double>& search_list, const std::vector<double>& l_elapsed_r, double x_min,
    double x_max, double offset_percent);

}  // namespace nivaro
