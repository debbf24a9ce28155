#include "core/model/series.hpp"

#include <cmath>
#include <cstdint>

#include "core/model/number_format.hpp"

namespace nivaro {

namespace {

// log10(blank / raw) rounded to 3 decimals; false when it has no value.
bool absorbance_of(bool blank_ok, double blank, double raw, double& out) {
    if (!blank_ok || raw == 0.0) return false;
    double q = blank / raw;
    if (!(q > 0.0) || !std::isfinite(q)) return false;
    out = round_to(std::log10(q), 3);
    return std::isfinite(out);
}

}  // namespace

SampleSeries derive_series(const Header& header, const Rows& rows) {
    SampleSeries s;
    const std::size_t n = rows.empty() ? 0 : rows.size() - 1;
    for (auto* v : {&s.l_elapsed_r, &s.l_elapsed_h, &s.l_raw430, &s.l_raw610, &s.l_fluorescence,
                    &s.l_temperature, &s.l_heaterDC, &s.l_abs430, &s.l_abs610, &s.l_absorbance})
        v->reserve(n);
    s.l_abs_missing.reserve(n);

    const std::string* fw = find_value(header, key::kFirmware);
    s.firmware_missing = fw == nullptr;
    const bool tilt = has_tilt_firmware(header);
    if (tilt) s.l_tilted.reserve(n);

    double blue = 0, orange = 0;
    const std::string* blue_text = find_value(header, key::kBlankBlue);
    const std::string* orange_text = find_value(header, key::kBlankOrange);
    const bool blue_ok = blue_text && parse_decimal(*blue_text, blue);
    const bool orange_ok = orange_text && parse_decimal(*orange_text, orange);

    for (std::size_t r = 1; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // Every field is read as a decimal ("-0" seconds are -0.0 hours). The parser let only
        // integers through in the first four fields, or a column-header row, which fails here.
        double f[6];
        bool ok = true;
        for (std::size_t i = 0; i < 6 && ok; ++i) ok = parse_decimal(row[i], f[i]);
        if (!ok) {
            // Only a repeated column-header row can get here; it is no sample.
            ++s.rows_skipped;
            continue;
        }
        if (tilt) {
            // The parity of an integer is the parity of its last digit, however long it is.
            const std::size_t last = row[0].find_last_of("0123456789");
            s.l_tilted.push_back((row[0][last] - '0') & 1);
        }

        const double hours = f[0] / 3600.0;
        s.l_elapsed_r.push_back(hours);
        s.l_elapsed_h.push_back(round_to(hours, 2));
        s.l_raw430.push_back(f[1]);
        s.l_raw610.push_back(f[2]);
        s.l_fluorescence.push_back(f[3]);
        s.l_temperature.push_back(f[4]);
        s.l_heaterDC.push_back(round_to(f[5] * 100.0, 0));

        double a430, a610;
        if (absorbance_of(blue_ok, blue, f[1], a430) &&
            absorbance_of(orange_ok, orange, f[2], a610)) {
            s.l_abs430.push_back(a430);
            s.l_abs610.push_back(a610);
            s.l_absorbance.push_back(round_to(a430 - a610, 3));
            s.l_abs_missing.push_back(0);
        } else {
            s.l_abs430.push_back(0.0);
            s.l_abs610.push_back(0.0);
            s.l_absorbance.push_back(0.0);
            s.l_abs_missing.push_back(1);
            ++s.abs_failures;
        }
    }
    return s;
}

}  // namespace nivaro
