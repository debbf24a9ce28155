// Decimal texts of at most 15 digits without exponent, what the instrument sends in every
// field, kept as their digits and the position of their point. Integer arithmetic on them gives
// the series their values without a general parser; parse_decimal reads them the same way.
// Inline: the series read six of them per sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nivaro {

struct PlainDecimal {
    std::uint64_t digits = 0;  // every digit, the point left out ("-012.50" gives 1250)
    int decimals = 0;          // digits after the point
    bool negative = false;     // a minus sign, also on zero ("-0")
};

// Optional blanks, optional sign, 1 to 15 digits with an optional point between two digits,
// optional blanks. Returns false on anything else, which parse_decimal may still read.
inline bool read_plain_decimal(std::string_view text, PlainDecimal& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    while (p != end && *p == ' ') ++p;
    while (end != p && end[-1] == ' ') --end;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    std::uint64_t digits = 0;  // wraps past 19 digits, but such a text is refused below
    const char* whole = p;
    for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p)
        digits = digits * 10 + d;
    const auto whole_digits = p - whole;
    if (whole_digits == 0) return false;
    std::ptrdiff_t decimals = 0;
    if (p != end) {
        if (*p != '.') return false;
        const char* fraction = ++p;
        for (unsigned d; p != end && (d = static_cast<unsigned char>(*p) - '0') <= 9; ++p)
            digits = digits * 10 + d;
        decimals = p - fraction;
        if (p != end || decimals == 0) return false;
    }
    if (whole_digits + decimals > 15) return false;
    out.digits = digits;
    out.decimals = static_cast<int>(decimals);
    out.negative = negative;
    return true;
}

// The double nearest to the text, as parse_decimal gives it: at most 15 digits are exact in a
// double, and so are the powers of ten up to 1e15, so the quotient is one correctly rounded
// operation on exact operands.
inline double plain_decimal_value(const PlainDecimal& number) {
    static constexpr double kPow10[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    auto v = static_cast<double>(static_cast<std::int64_t>(number.digits));
    if (number.decimals > 0) v /= kPow10[number.decimals];
    return number.negative ? -v : v;
}

}  // namespace nivaro
