// Calendar dates without a time zone: the days of a date around 1970, leap days and century
// years, a day past its month's end, and the UTC text of a time, before 1970 too.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/model/calendar.hpp"

namespace nivaro::calendar {
namespace {

TEST(Calendar, DaysFromCivilCountsLeapDaysAndCenturies) {
    struct Case {
        std::int64_t y;
        unsigned m, d;
        std::int64_t days;
    };
    for (const Case& c : {
             Case{1970, 1, 1, 0},
             Case{1969, 12, 31, -1},
             Case{2000, 2, 29, 11016},  // a leap day of a year divisible by 400
             Case{2000, 3, 1, 11017},
             Case{1600, 3, 1, -135080},
             Case{2024, 12, 31, 20088},
             Case{2100, 2, 29, days_from_civil(2100, 3, 1)},  // no leap day: counts on
             Case{2023, 4, 31, days_from_civil(2023, 5, 1)},
         })
        EXPECT_EQ(days_from_civil(c.y, c.m, c.d), c.days) << c.y << '-' << c.m << '-' << c.d;
    EXPECT_EQ(days_from_civil(2100, 3, 1) - days_from_civil(2100, 2, 28), 1);
}

TEST(Calendar, UtcTextOfTimesAroundMidnightAndLeapDays) {
    struct Case {
        std::int64_t t;
        const char* text;
    };
    for (const Case& c : {
             Case{0, "1970-01-01T00:00:00Z"},
             Case{-1, "1969-12-31T23:59:59Z"},
             Case{951782399, "2000-02-28T23:59:59Z"},
             Case{951782400, "2000-02-29T00:00:00Z"},
             Case{4102444799, "2099-12-31T23:59:59Z"},
             Case{1716204722, "2024-05-20T11:32:02Z"},
         })
        EXPECT_EQ(utc_text(c.t), c.text) << c.t;
}

}  // namespace
}  // namespace nivaro::calendar
