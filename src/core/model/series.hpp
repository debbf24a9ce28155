// Per-sample series derived from one dataset.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

struct SampleSeries {
    std::vector<double> l_elapsed_r;  // hours, unrounded
    std::vector<double> l_elapsed_h;  // hours, rounded to 2 decimals
    std::vector<double> l_raw430;
    std::vector<double> l_raw610;
    std::vector<double> l_fluorescence;
    std::vector<double> l_temperature;
    std::vector<double> l_heaterDC;  // percent, whole
    // Absorbances rounded to 3 decimals. Where `l_abs_missing[i]` is set the sample's
    // absorbance could not be computed: the three values are 0 and print as the integer "0".
    std::vector<double> l_abs430;
    std::vector<double> l_abs610;
    std::vector<double> l_absorbance;
    std::vector<std::uint8_t> l_abs_missing;
    std::vector<int> l_tilted;  // one per sample when the firmware is 1.28 or later, else empty

    // What the derivation has to tell the console.
    bool firmware_missing = false;  // "Firmware version not available", once
    std::size_t abs_failures = 0;   // "Cannot calculate abs: ...", once per such sample
    std::size_t rows_skipped = 0;   // later rows whose fields are not numbers

    std::size_t size() const { return l_elapsed_r.size(); }
    bool empty() const { return l_elapsed_r.empty(); }
};

inline constexpr const char* kNoteFirmwareMissing = "Firmware version not available";
inline constexpr const char* kNoteAbsMissing =
    "Cannot calculate abs: blank not taken. abs set to 0";

// Derives the series of a dataset. The first row is never a sample.
SampleSeries derive_series(const Header& header, const Rows& rows);

}  // namespace nivaro
