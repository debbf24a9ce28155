#include "core/model/series_rounding.hpp"

#include <cstdint>

#include "core/model/number_format.hpp"

namespace nivaro {

namespace {

// Beyond this many units the double's own error could reach a rounding boundary.
constexpr std::uint64_t kExactLimit = 10'000'000'000'000ULL;  // 1e13

double with_sign(std::uint64_t magnitude, bool negative) {
    const double v = static_cast<double>(magnitude);
    return negative ? -v : v;  // a negative text that rounds to zero gives -0.0, as round_to
}

}  // namespace

// Whole seconds s: hours * 100 = s / 36 exactly. Unless s / 36 is an exact half, it lies at least
// 1/36 from every rounding boundary, far beyond the double quotient's error, so rounding s / 36
// in integers rounds the double the same way.
double elapsed_hours_rounded(const PlainDecimal& seconds, double hours) {
    if (seconds.decimals != 0 || seconds.digits >= kExactLimit) return round_to(hours, 2);
    const std::uint64_t whole = seconds.digits / 36;
    const std::uint64_t rest = seconds.digits % 36;
    if (rest == 18) return round_to(hours, 2);  // the double decides an exact tie
    // n / 100 correctly rounded, as round_to divides its rounded integer.
    const std::uint64_t n = whole + (rest > 18 ? 1 : 0);
    const double r = static_cast<double>(n) / 100.0;
    return seconds.negative ? -r : r;
}

// Digits m with d decimals: the percent is m / 10^(d-2). With up to two decimals it is an
// integer that the double product misses by far less than a half; with more, the remainder
// m mod 10^(d-2) is at least one unit away from the half unless it is exactly the half.
double heater_percent_rounded(const PlainDecimal& heater, double fraction) {
    static constexpr std::uint64_t kPow10[] = {
        1,        10,        100,        1000,        10000,        100000,        1000000,
        10000000, 100000000, 1000000000, 10000000000, 100000000000, 1000000000000, 10000000000000};
    const std::uint64_t m = heater.digits;
    if (m >= kExactLimit) return round_to(fraction * 100.0, 0);
    if (heater.decimals <= 2) return with_sign(m * kPow10[2 - heater.decimals], heater.negative);
    const std::uint64_t unit = kPow10[heater.decimals - 2];
    const std::uint64_t whole = m / unit;
    const std::uint64_t rest = m % unit;
    if (rest * 2 == unit) return round_to(fraction * 100.0, 0);  // the double decides a tie
    return with_sign(whole + (rest * 2 > unit ? 1 : 0), heater.negative);
}

}  // namespace nivaro
