#include "core/model/series.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/model/number_format.hpp"
#include "core/model/plain_decimal.hpp"
#include "core/model/series_rounding.hpp"

namespace nivaro {

namespace {

constexpr std::int64_t kNoThousandths = std::numeric_limits<std::int64_t>::min();

// An absorbance rounded to 3 decimals and, unless it is huge, its thousandths as an integer.
struct Absorbance {
    double value = 0;
    std::int64_t thousandths = kNoThousandths;
};

// log10(blank / raw) rounded to 3 decimals; false when it has no value.
bool absorbance_of(bool blank_ok, double blank, double raw, Absorbance& out) {
    if (!blank_ok || raw == 0.0) return false;
    double q = blank / raw;
    if (!(q > 0.0) || !std::isfinite(q)) return false;
    out.value = round_to(std::log10(q), 3);
    if (!std::isfinite(out.value)) return false;
    // The value is the double nearest to k / 1000, so value * 1000 is k within far less than
    // a half.
    out.thousandths =
        std::fabs(out.value) < 1e9 ? std::llround(out.value * 1000.0) : kNoThousandths;
    return true;
}

// round_to(a - b, 3). Each value lies within a few units in the last place of its thousandths,
// so their difference rounds to the difference of the thousandths; when that is zero the values
// are equal (or zeros of either sign) and their exact difference is the result, sign included.
double absorbance_difference(const Absorbance& a, const Absorbance& b) {
    if (a.thousandths == kNoThousandths || b.thousandths == kNoThousandths)
        return round_to(a.value - b.value, 3);
    const std::int64_t n = a.thousandths - b.thousandths;
    if (n == 0) return a.value - b.value;
    return static_cast<double>(n) / 1000.0;  // correctly rounded, as round_to divides
}

// Raw readings are whole numbers up to 5000, so a long dataset computes the same few thousand
// logarithms over and over: each is computed once and looked up after that.
class AbsorbanceTable {
  public:
    static constexpr std::size_t kRawValues = 5001;
    static constexpr std::size_t kWorthFrom = 256;  // samples; below that a table costs more

    AbsorbanceTable(bool blank_ok, double blank, std::size_t samples)
        : blank_ok_(blank_ok), blank_(blank) {
        if (samples >= kWorthFrom) known_.assign(kRawValues, Absorbance{kUnknown, 0});
    }

    bool get(double raw, Absorbance& out) {
        if (known_.empty() || !(raw >= 0.0 && raw < static_cast<double>(kRawValues)))
            return absorbance_of(blank_ok_, blank_, raw, out);
        const auto index = static_cast<std::size_t>(raw);
        if (static_cast<double>(index) != raw) return absorbance_of(blank_ok_, blank_, raw, out);
        Absorbance& slot = known_[index];
        if (std::isnan(slot.value) && !absorbance_of(blank_ok_, blank_, raw, slot))
            slot.value = kNone;
        if (slot.value == kNone) return false;
        out = slot;
        return true;
    }

  private:
    static constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();
    static constexpr double kNone = std::numeric_limits<double>::infinity();  // no absorbance
    bool blank_ok_;
    double blank_;
    std::vector<Absorbance> known_;  // empty: no table
};

// The field as a decimal, read straight from its digits when it is a plain decimal.
inline bool read_field(std::string_view text, PlainDecimal& plain, bool& is_plain, double& value) {
    is_plain = read_plain_decimal(text, plain);
    if (is_plain) {
        value = plain_decimal_value(plain);
        return true;
    }
    return parse_decimal(text, value);
}

}  // namespace

SampleSeries derive_series(const Header& header, const Rows& rows) {
    SampleSeries s;
    const std::size_t n = rows.empty() ? 0 : rows.size() - 1;
    // Every list is sized once and written by index; skipped rows shorten them at the end.
    std::vector<double>* lists[] = {&s.l_elapsed_r,    &s.l_elapsed_h,   &s.l_raw430,   &s.l_raw610,
                                    &s.l_fluorescence, &s.l_temperature, &s.l_heaterDC, &s.l_abs430,
                                    &s.l_abs610,       &s.l_absorbance};
    for (auto* v : lists) v->resize(n);
    s.l_abs_missing.resize(n);

    const std::string* fw = find_value(header, key::kFirmware);
    s.firmware_missing = fw == nullptr;
    const bool tilt = has_tilt_firmware(header);
    if (tilt) s.l_tilted.resize(n);

    double blue = 0, orange = 0;
    const std::string* blue_text = find_value(header, key::kBlankBlue);
    const std::string* orange_text = find_value(header, key::kBlankOrange);
    const bool blue_ok = blue_text && parse_decimal(*blue_text, blue);
    const bool orange_ok = orange_text && parse_decimal(*orange_text, orange);

    AbsorbanceTable blue_abs(blue_ok, blue, n), orange_abs(orange_ok, orange, n);

    std::size_t k = 0;  // samples written
    // Declared once: cleared in every iteration they cost a block store per sample.
    double f[6];
    PlainDecimal plain[6];
    bool is_plain[6];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // Every field is read as a decimal ("-0" seconds are -0.0 hours). The parser let only
        // integers through in the first four fields, or a column-header row, which fails here.
        bool ok = true;
        for (std::size_t i = 0; i < 6 && ok; ++i)
            ok = read_field(row[i], plain[i], is_plain[i], f[i]);
        if (!ok) {
            // Only a repeated column-header row can get here; it is no sample.
            ++s.rows_skipped;
            continue;
        }
        if (tilt) {
            // The parity of an integer is the parity of its last digit, however long it is.
            if (is_plain[0]) {
                s.l_tilted[k] = static_cast<int>(plain[0].digits & 1);
            } else {
                const std::size_t last = row[0].find_last_of("0123456789");
                s.l_tilted[k] = (row[0][last] - '0') & 1;
            }
        }

        const double hours = f[0] / 3600.0;
        s.l_elapsed_r[k] = hours;
        s.l_elapsed_h[k] =
            is_plain[0] ? elapsed_hours_rounded(plain[0], hours) : round_to(hours, 2);
        s.l_raw430[k] = f[1];
        s.l_raw610[k] = f[2];
        s.l_fluorescence[k] = f[3];
        s.l_temperature[k] = f[4];
        s.l_heaterDC[k] =
            is_plain[5] ? heater_percent_rounded(plain[5], f[5]) : round_to(f[5] * 100.0, 0);

        // The lists hold 0 and the missing flag unless all three values are computed.
        Absorbance a430, a610;
        if (blue_abs.get(f[1], a430) && orange_abs.get(f[2], a610)) {
            s.l_abs430[k] = a430.value;
            s.l_abs610[k] = a610.value;
            s.l_absorbance[k] = absorbance_difference(a430, a610);
        } else {
            s.l_abs_missing[k] = 1;
            ++s.abs_failures;
        }
        ++k;
    }
    if (k != n) {
        for (auto* v : lists) v->resize(k);
        s.l_abs_missing.resize(k);
        if (tilt) s.l_tilted.resize(k);
    }
    return s;
}

}  // namespace nivaro
