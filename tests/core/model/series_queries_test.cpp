/*
 * Checks the lookup of the sample time nearest to a given one, and the value range of a time
 * window widened by a padding.
 */
#include "core/model/series_queries.hpp"

#include <gtest/gtest.h>

namespace nivaro {
namespace {

TEST(SeriesQueries, ClosestPointPrefersEarlierAndStartsAtZero) {
    const std::vector<double> t{0.5, 1.0, 1.5};
    EXPECT_EQ(get_closest_point_x(t, 1.25), 1.0);  // tie: the earlier wins
    EXPECT_EQ(get_closest_point_x(t, 1.26), 1.5);
    EXPECT_EQ(get_closest_point_x(t, 0.2), 0.0);  // nearer to 0 than to any sample
    EXPECT_EQ(get_closest_point_x(t, 9.0), 1.5);
    EXPECT_EQ(get_closest_point_x({}, 3.0), 0.0);
}

TEST(SeriesQueries, PaddedRange) {
    std::vector<double> t, v;
    for (int i = 0; i <= 10; ++i) {
        t.push_back(i);
        v.push_back(10 + i);
    }
    auto r = get_min_max_w_offset(v, t, 0, 10, 0.1);
    ASSERT_TRUE(r);
    // The values span 10 to 20, so the padding is 0.1 * 10 = 1 on each side.
    EXPECT_DOUBLE_EQ(r->first, 9.0);
    EXPECT_DOUBLE_EQ(r->second, 21.0);
    std::vector<double> flat(11, 5.0);
    r = get_min_max_w_offset(flat, t, 2, 3, 0.1);
    // Flat data still gets a non-empty range: 0.06 around 5 here and 0.14 around 13 below, which
    // both fit 0.01 * (value + 1).
    EXPECT_DOUBLE_EQ(r->first, 4.94);
    EXPECT_DOUBLE_EQ(r->second, 5.06);
    EXPECT_FALSE(get_min_max_w_offset(v, t, 3.2, 3.8, 0.1));  // no sample inside
    r = get_min_max_w_offset(v, t, 3, 3, 0.1);                // both ends included
    EXPECT_DOUBLE_EQ(r->first, 13 - 0.14);
}

}  // namespace
}  // namespace nivaro
