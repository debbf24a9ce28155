// Fixed calibration and measurement-type tables.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

struct CalibrationRow {
    std::string_view code;
    std::string_view name;
    double ec_slope;
    double ec_intercept;
    double tc_slope;
    double tc_intercept;
    std::string_view measurement_type;
    int count_floor;
    double inc_version_min;  // inclusive
    double inc_version_max;  // exclusive
    std::string_view calib_type;
};

struct MeasurementType {
    std::string_view key;
    std::string_view unit_fluo;  // empty: the type does not report fluorescence
    std::string_view unit_abs;   // empty: the type does not report absorbance
    std::string_view color_fluo;
    std::string_view color_abs;
};

extern const std::array<CalibrationRow, 7> CALIBRATION;
extern const std::array<MeasurementType, 3> TYPE;

// Exact, case-sensitive look-ups; nullptr when the code or key is unknown.
const CalibrationRow* find_calibration(std::string_view code);
const MeasurementType* find_type(std::string_view calib_type);

// "<code> (<name>)"
std::string calib_choice_label(const CalibrationRow& row);
// The code of a choice label: the text before its first blank (the whole label without one).
std::string_view code_of_choice(std::string_view label);

// The choice labels of every row whose incubator window holds `inc_version` and whose type is
// `calib_type`, in table order.
std::vector<std::string> filter_calib_list(double inc_version, std::string_view calib_type);
// All seven labels, as the list starts out.
std::vector<std::string> all_calib_labels();

}  // namespace nivaro
