// Calendar dates without a time zone or a locale: days since 1970-01-01 of a date of the
// Gregorian calendar, and a time as UTC text, the same on every system.
#pragma once

#include <cstdint>
#include <string>

namespace nivaro::calendar {

// Days from 1970-01-01 to the date `y`-`m`-`d` (negative before it). A day past the end of its
// month counts on into the next month.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d);

// `t` (seconds since 1970-01-01 00:00:00 UTC) as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_text(std::int64_t t);

}  // namespace nivaro::calendar
