// Number-to-text rules shared by the panes, CSV files, PDF reports and tooltips.
#pragma once

#include <string>
#include <string_view>

namespace nivaro {

// Shortest text that reads back as the same double, always with a point and a digit after it
// (850.0, 0.25, -0.0); exponent form with a signed two-digit-minimum exponent for non-zero
// magnitudes below 1e-4 and from 1e16 up (1e-05, 1.5e+16).
std::string repr(double value);
void append_repr(std::string& out, double value);
// The same text written at `out`, which has room for kMaxReprLength characters; returns its end.
inline constexpr int kMaxReprLength = 32;
char* write_repr(char* out, double value);

// The double nearest to `value` correctly rounded to `decimals` places, exact ties to even.
double round_to(double value, int decimals);

// printf-style fixed point with no decimals ("{:.0f}") and exponent form with two ("{:.2e}"),
// correctly rounded from the exact double; always with a "." whatever the process locale.
std::string format_fixed0(double value);
std::string format_fixed2(double value);
std::string format_exp2(double value);

// Parses a whole text as a decimal number: optional blanks (spaces), optional sign, digits,
// optional point with digits, optional exponent, optional blanks. Returns false on anything
// else ("1.", ".5", "inf", "0x10", a tab, ...). "-0" reads as -0.0.
bool parse_decimal(std::string_view text, double& out);
// Optional blanks, optional sign, digits, optional blanks.
bool parse_integer(std::string_view text, long long& out);

}  // namespace nivaro
