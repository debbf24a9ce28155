// A change's stamp: the time from the clock, the names from the system.
#include <ctime>

#include "core/library/library.hpp"
#include "core/model/calendar.hpp"
#include "core/platform/local_time.hpp"
#include "core/platform/user_identity.hpp"

namespace nivaro::library {

namespace {

// The local clock's offset from UTC at `t`, "+01:00", from the local calendar time itself
// (tm_gmtoff is not everywhere).
std::string local_offset_text(std::time_t t) {
    const std::tm l = platform::local_time(t);
    const std::int64_t local_seconds =
        calendar::days_from_civil(l.tm_year + 1900, unsigned(l.tm_mon + 1), unsigned(l.tm_mday)) *
            86400 +
        l.tm_hour * 3600 + l.tm_min * 60 + l.tm_sec;
    std::int64_t minutes = (local_seconds - static_cast<std::int64_t>(t)) / 60;
    std::string out(1, minutes < 0 ? '-' : '+');
    if (minutes < 0) minutes = -minutes;
    auto two = [](std::int64_t v) {
        return std::string(1, static_cast<char>('0' + v / 10 % 10)) +
               static_cast<char>('0' + v % 10);
    };
    return out + two(minutes / 60) + ":" + two(minutes % 60);
}

}  // namespace

ChangeStamp stamp_now(std::string reason) {
    const std::time_t t = std::time(nullptr);
    platform::UserIdentity who = platform::current_identity();
    return ChangeStamp{utc_text(static_cast<std::int64_t>(t)), local_offset_text(t),
                       std::move(who.user), std::move(who.computer), std::move(reason)};
}

}  // namespace nivaro::library
