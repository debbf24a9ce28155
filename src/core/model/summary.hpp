// Counts from detection times, count texts and the summary line list of a dataset.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/calibration.hpp"
#include "core/model/dataset.hpp"

namespace nivaro {

// The row of "Calibration Edit" when it is set and known, else the row of "Calibration".
const CalibrationRow* effective_calibration(const Header& h);
// The dataset's own calibration row ("Calibration"), or nullptr.
const CalibrationRow* own_calibration(const Header& h);
// The measurement type of the dataset's own calibration, or nullptr.
const MeasurementType* own_type(const Header& h);
// The count floor of the dataset's own calibration; 0 (no flooring) when it is unknown.
int count_floor_of(const Header& h);

// 10^(t * slope + intercept) with the effective calibration; NaN without one.
double get_ec_count(const Header& h, double time_hrs);
double get_tc_count(const Header& h, double time_hrs);

// Count text with the given floor: below the floor becomes floor - 1; under 10000 "{:.0f}",
// otherwise "{:.2e}".
std::string format_count(double count, int count_floor);

struct Summary {
    std::vector<std::string> lines;
    bool fluo_button_enabled = false;  // state of the manual fluorescence detection button
    bool abs_button_enabled = false;   // state of the manual absorbance detection button
};

// The ordered summary lines of a dataset; recomputed counts use `count_floor`.
Summary format_dataset_header(const Header& h, int count_floor);

inline constexpr std::string_view kLessOrEqual = " \u2264 ";

}  // namespace nivaro
