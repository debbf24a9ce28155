// A dataset as the instrument delivers it: a header map and the accepted sample rows.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

// Key text to value text. The two manual detection keys hold a number written with repr().
using Header = std::map<std::string, std::string, std::less<>>;

// The six field texts of one accepted sample line, blanks removed.
using Row = std::array<std::string, 6>;
using Rows = std::vector<Row>;

// One downloaded dataset: its header and its accepted sample rows.
struct Dataset {
    Header header;
    Rows rows;
};

namespace key {
inline constexpr std::string_view kSerial = "Serial";
inline constexpr std::string_view kFirmware = "Firmware Version";
inline constexpr std::string_view kCalibration = "Calibration";
inline constexpr std::string_view kIncubatorVersion = "Incubator Version";
inline constexpr std::string_view kTimeStart = "Time start";
inline constexpr std::string_view kIncubationTemp = "Incubation Temp";
inline constexpr std::string_view kSampleTemp = "SampleTemp";
inline constexpr std::string_view kAlgorithm = "Algorithm version";
inline constexpr std::string_view kDetectionEc = "Detection E.Coli";
inline constexpr std::string_view kDetectionTc = "Detection T.C.";
inline constexpr std::string_view kCountEc = "E.Coli/100mL";
inline constexpr std::string_view kCountTc = "T.C./100mL";
inline constexpr std::string_view kBlankBlue = "Blank_blue";
inline constexpr std::string_view kBlankOrange = "Blank_orange";
inline constexpr std::string_view kDataSet = "DataSet";
inline constexpr std::string_view kLabel = "Label";
inline constexpr std::string_view kCalibrationEdit = "Calibration Edit";
inline constexpr std::string_view kFluoManual = "Fluorescence Detection(Manual)";
inline constexpr std::string_view kAbsManual = "Absorbance Detection(Manual)";
}  // namespace key

// The value of `k`, or nullptr when absent.
const std::string* find_value(const Header& h, std::string_view k);
// The value of `k`, or the empty text when absent.
std::string_view text_or_empty(const Header& h, std::string_view k);
// The value of `k` read as a decimal; `fallback` when absent or not a number.
double number_or(const Header& h, std::string_view k, double fallback);
// "Firmware Version" read as a decimal is at least 1.28 (absent or not a number: false).
bool has_tilt_firmware(const Header& h);

// A manual detection time in hours; 0 when absent or not a number.
double manual_time(const Header& h, std::string_view k);

}  // namespace nivaro
