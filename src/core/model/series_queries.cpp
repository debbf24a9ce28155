/*
 * Answers each query with one pass over the lists, which need not be sorted by time.
 */
#include "core/model/series_queries.hpp"

#include <algorithm>
#include <cmath>

namespace nivaro {

double get_closest_point_x(const std::vector<double>& l_elapsed_r, double position) {
    double best = 0.0;
    for (double t : l_elapsed_r)
        if (std::fabs(position - t) < std::fabs(position - best)) best = t;
    return best;
}

std::optional<std::pair<double, double>> get_min_max_w_offset(
    const std::vector<double>& search_list, const std::vector<double>& l_elapsed_r, double x_min,
    double x_max, double offset_percent) {
    // Lists of unequal length are read only up to the shorter one's end.
    const std::size_t n = std::min(search_list.size(), l_elapsed_r.size());
    bool any = false;
    double lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = l_elapsed_r[i];
        if (t < x_min || t > x_max) continue;
        const double v = search_list[i];
        if (!any) {
            lo = hi = v;
            any = true;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    if (!any) return std::nullopt;
    // The percent is a fraction: 0.1 on values 2 to 12 pads by 1, giving 1 to 13.
    double offset = (hi - lo) * offset_percent;
    // Equal values leave no spread to scale: all 5 gives 0.06, so 4.94 to 5.06.
    if (offset == 0) offset = (hi + 1) * 0.01;
    return std::make_pair(lo - offset, hi + offset);
}

}  // namespace nivaro
