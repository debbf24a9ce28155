#include "core/model/number_format.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/model/plain_decimal.hpp"

namespace nivaro {

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The text of every three-digit fraction after the point: "5" for 500, "05" for 50, "0" for 0.
struct Thousandths {
    char digits[3];
    char length;
};
struct ThousandthsTable {
    Thousandths text[1000];
};
constexpr ThousandthsTable make_thousandths() {
    ThousandthsTable table{};
    for (int i = 0; i < 1000; ++i) {
        Thousandths& t = table.text[i];
        t.digits[0] = static_cast<char>('0' + i / 100);
        t.digits[1] = static_cast<char>('0' + i / 10 % 10);
        t.digits[2] = static_cast<char>('0' + i % 10);
        t.length = static_cast<char>(i % 10 != 0 ? 3 : i % 100 != 0 ? 2 : 1);
    }
    return table;
}
constexpr ThousandthsTable kThousandths = make_thousandths();

// The decimal digits of `v` (at least one), two at a time from the end.
inline char* write_whole(char* p, std::uint64_t v) {
    int n = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : v < 10000 ? 4 : 5;
    for (std::uint64_t t = v / 100000; t != 0; t /= 10) ++n;
    char* end = p + n;
    char* q = end;
    while (v >= 100) {
        const auto pair = static_cast<unsigned>(v % 100) * 2;
        v /= 100;
        *--q = kDigitPairs[pair + 1];
        *--q = kDigitPairs[pair];
    }
    if (v >= 10) {
        *--q = kDigitPairs[v * 2 + 1];
        *--q = kDigitPairs[v * 2];
    } else {
        *--q = static_cast<char>('0' + v);
    }
    return end;
}

// Values with at most three decimals and fifteen significant digits (the rounded series, raw
// readings, temperatures) print straight from their scaled integer: such a decimal is the only
// one of its length that reads back as the same double, so it is the shortest text.
inline char* write_short_decimal(char* p, double value) {
    const double magnitude = std::fabs(value);
    if (!(magnitude < 1e11)) return nullptr;
    // Whole numbers (raw readings, heater percent) need no thousandths.
    const auto whole = static_cast<std::int64_t>(magnitude);
    if (static_cast<double>(whole) == magnitude) {
        if (std::signbit(value)) *p++ = '-';
        p = write_whole(p, static_cast<std::uint64_t>(whole));
        std::memcpy(p, ".0", 2);
        return p + 2;
    }
    // Any nearby integer will do: only one that divides back exactly is taken. (Signed
    // conversions: one instruction each, and 1e14 is far inside their range.)
    const auto k = static_cast<std::int64_t>(magnitude * 1000.0 + 0.5);
    if (static_cast<double>(k) / 1000.0 != magnitude) return nullptr;
    if (std::signbit(value)) *p++ = '-';
    p = write_whole(p, static_cast<std::uint64_t>(k / 1000));
    *p++ = '.';
    // The thousandths without trailing zeros, but at least one digit.
    const Thousandths& frac = kThousandths.text[k % 1000];
    std::memcpy(p, frac.digits, 3);
    return p + frac.length;
}

}  // namespace

namespace {

[[gnu::noinline]] char* write_long_repr(char* p, double value) {
    std::string text;
    append_repr(text, value);
    return std::copy(text.begin(), text.end(), p);
}

}  // namespace

char* write_repr(char* p, double value) {
    if (char* end = write_short_decimal(p, value)) return end;
    return write_long_repr(p, value);
}

void append_repr(std::string& out, double value) {
    char buf[32];
    if (char* end = write_short_decimal(buf, value)) {
        out.append(buf, static_cast<size_t>(end - buf));
        return;
    }
    if (std::isnan(value)) {
        out += "nan";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Shortest round-trip digits in scientific form: [-]d[.ddd]e[+-]xx
    char sci[40];
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    const char* p = sci;
    const char* end = res.ptr;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    char digits[24];
    int ndigits = 0;
    while (p < end && *p != 'e') {
        if (*p != '.') digits[ndigits++] = *p;
        ++p;
    }
    // to_chars always writes an exponent in scientific form; the buffer is not terminated.
    int exp10 = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), end, exp10);
    if (value == 0.0) exp10 = 0;

    if (value != 0.0 && (exp10 < -4 || exp10 >= 16)) {
        out += digits[0];
        if (ndigits > 1) {
            out += '.';
            out.append(digits + 1, ndigits - 1);
        }
        out += 'e';
        out += exp10 < 0 ? '-' : '+';
        int e = exp10 < 0 ? -exp10 : exp10;
        if (e < 10) out += '0';
        out += std::to_string(e);
        return;
    }
    if (exp10 < 0) {
        out += "0.";
        out.append(static_cast<size_t>(-exp10 - 1), '0');
        out.append(digits, ndigits);
        return;
    }
    int int_len = exp10 + 1;
    if (ndigits <= int_len) {
        out.append(digits, ndigits);
        out.append(static_cast<size_t>(int_len - ndigits), '0');
        out += ".0";
    } else {
        out.append(digits, int_len);
        out += '.';
        out.append(digits + int_len, ndigits - int_len);
    }
}

std::string repr(double value) {
    std::string s;
    append_repr(s, value);
    return s;
}

namespace {

// Fixed point and exponent texts come from std::to_chars: correctly rounded like the C
// library's formatted output, but never following the process locale (a German locale made
// printf write "1,20e+07").
std::string to_chars_text(double value, std::chars_format format, int precision) {
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    return std::string(buf, res.ptr);
}

double round_slow(double value, int decimals) {
    const std::string text = to_chars_text(value, std::chars_format::fixed, decimals);
    double out = 0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

}  // namespace

double round_to(double value, int decimals) {
    static constexpr double kPow10[] = {1, 10, 100, 1000, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (!std::isfinite(value)) return value;
    if (decimals < 0 || decimals > 8) return round_slow(value, decimals);
    const double scale = kPow10[decimals];
    const double scaled = value * scale;
    if (!(std::fabs(scaled) < 4.0e15)) return round_slow(value, decimals);
    // The product carries at most half an ulp of error: when its fraction is clearly away
    // from one half, rounding it gives the same integer as rounding the exact product.
    const double lower = std::floor(scaled);
    const double frac = scaled - lower;
    const double margin = std::fabs(scaled) * 4.0e-16 + 1e-300;
    if (std::fabs(frac - 0.5) <= margin) return round_slow(value, decimals);
    double n = frac < 0.5 ? lower : lower + 1.0;
    double r = n / scale;  // correctly rounded quotient: the double nearest to n / 10^d
    if (r == 0.0 && std::signbit(value)) r = -0.0;
    return r;
}

std::string format_fixed0(double value) {
    return to_chars_text(value, std::chars_format::fixed, 0);
}

std::string format_fixed2(double value) {
    return to_chars_text(value, std::chars_format::fixed, 2);
}

std::string format_exp2(double value) {
    return to_chars_text(value, std::chars_format::scientific, 2);
}

namespace {

// A blank is the space character; a tab or any other whitespace makes a number invalid.
std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// For a valid decimal text out of the double range: whether it is too large (rather than too
// small), from the position of its first non-zero digit and its exponent.
bool overflows(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    const std::size_t e = s.find_first_of("eE");
    const std::string_view mantissa = s.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = s.substr(e + 1);
        const bool negative = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
            digits.remove_prefix(1);
        for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1000000000LL);
        if (negative) exponent = -exponent;
    }
    // Decimal position of the first non-zero digit: 1 for "5", 0 for "0.5", -1 for "0.05".
    const std::size_t point = mantissa.find('.');
    const std::size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
    long long position = 0;
    for (std::size_t i = 0; i < mantissa.size(); ++i) {
        if (mantissa[i] == '.' || mantissa[i] == '0') continue;
        position = i < int_len ? static_cast<long long>(int_len - i)
                               : -static_cast<long long>(i - int_len - 1);
        break;
    }
    return position + exponent > 0;
}

}  // namespace

bool parse_decimal(std::string_view text, double& out) {
    PlainDecimal plain;
    if (read_plain_decimal(text, plain)) {
        out = plain_decimal_value(plain);
        return true;
    }
    std::string_view s = trim_blanks(text);
    size_t i = 0;
    const size_t n = s.size();
    bool plus = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
        plus = s[i] == '+';
        ++i;
    }
    size_t digits_start = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == digits_start) return false;
    if (i < n && s[i] == '.') {
        ++i;
        size_t frac_start = i;
        while (i < n && is_digit(s[i])) ++i;
        if (i == frac_start) return false;
    }
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        size_t exp_start = i;
        while (i < n && is_digit(s[i])) ++i;
        if (i == exp_start) return false;
    }
    if (i != n) return false;
    const char* first = s.data() + (plus ? 1 : 0);
    auto res = std::from_chars(first, s.data() + n, out);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars leaves `out` alone on overflow and underflow: infinity or zero, by the
        // decimal exponent of the first non-zero digit (strtod would follow the locale).
        out = overflows(std::string_view(first, s.data() + n - first)) ? HUGE_VAL : 0.0;
        if (s.front() == '-') out = -out;
        return true;
    }
    return res.ec == std::errc() && res.ptr == s.data() + n;
}

bool parse_integer(std::string_view text, long long& out) {
    std::string_view s = trim_blanks(text);
    {
        // Up to 18 digits cannot overflow: the common case, without from_chars.
        std::size_t i = 0;
        bool negative = false;
        if (!s.empty() && (s[0] == '+' || s[0] == '-')) negative = s[i++] == '-';
        const std::size_t digits = s.size() - i;
        if (digits >= 1 && digits <= 18) {
            long long v = 0;
            for (; i < s.size(); ++i) {
                const unsigned d = static_cast<unsigned char>(s[i]) - '0';
                if (d > 9) return false;
                v = v * 10 + d;
            }
            out = negative ? -v : v;
            return true;
        }
    }
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return false;
    }
    if (s.empty()) return false;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    if (res.ec == std::errc::result_out_of_range) {
        // Arbitrarily long digit strings are still integers; saturate.
        for (size_t i = (s.front() == '-') ? 1 : 0; i < s.size(); ++i)
            if (!is_digit(s[i])) return false;
        out = s.front() == '-' ? INT64_MIN : INT64_MAX;
        return true;
    }
    return res.ec == std::errc() && res.ptr == s.data() + s.size();
}

}  // namespace nivaro
