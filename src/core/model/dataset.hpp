// A dataset as the instrument delivers it: a header map and the accepted sample rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset_flaws.hpp"

namespace nivaro {

// The two signals of a measurement: fluorescence (E. coli) and absorbance (total coliforms or
// enterococci).
enum class SignalKind { Fluorescence, Absorbance };

// Key text to value text. The two manual detection keys hold a number written with repr().
using Header = std::map<std::string, std::string, std::less<>>;

// The six field texts of one accepted sample line, blanks removed. They are kept back to back
// in one small buffer: the fields of an instrument's line fit inside the row itself, so a
// download of many thousand rows costs one allocation per row list, not six per row.
class Row {
  public:
    static constexpr std::size_t kFields = 6;

    Row() = default;
    explicit Row(const std::array<std::string_view, kFields>& fields) { assign(fields); }
    // Exactly six fields (missing ones are empty, extra ones ignored).
    Row(std::initializer_list<std::string_view> fields);
    Row(const Row& other) { assign(other.fields()); }
    Row(Row&& other) noexcept;
    Row& operator=(const Row& other);
    Row& operator=(Row&& other) noexcept;
    ~Row() { delete[] heap_; }

    std::string_view operator[](std::size_t i) const {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(data() + begin, ends_[i] - begin);
    }
    static constexpr std::size_t size() { return kFields; }
    std::array<std::string_view, kFields> fields() const;

    friend bool operator==(const Row& a, const Row& b) { return a.fields() == b.fields(); }

  private:
    static constexpr std::size_t kInline = 40;
    void assign(const std::array<std::string_view, kFields>& fields);
    const char* data() const { return heap_ ? heap_ : inline_; }

    std::array<std::uint32_t, kFields> ends_{};  // where each field ends in the buffer
    char* heap_ = nullptr;                       // only for fields longer than kInline in all
    char inline_[kInline] = {};
};
std::ostream& operator<<(std::ostream& out, const Row& row);

using Rows = std::vector<Row>;

// One downloaded dataset: its header, its accepted sample rows and what was damaged on the way.
struct Dataset {
    Header header;
    Rows rows;
    DatasetFlaws flaws = {};
};

// The flaw notes of every dataset, in download order (see flaw_notes of one dataset).
std::vector<std::string> flaw_notes(const std::vector<Dataset>& datasets);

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
