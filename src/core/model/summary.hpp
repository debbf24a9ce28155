// Counts from detection times, count texts and the summary line list of a dataset.
#pragma once

#include <optional>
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

// How the summary panes draw a line.
enum class LineRole {
    General,              // left pane
    GeneralSuperseded,    // left pane, grey: a calibration replaced by the user's
    Detection,            // right pane
    DetectionSuperseded,  // right pane, grey: an automatic time replaced by a manual one
    ResultOpen,           // right pane, large and bold, opening the bordered result block
    ResultClose,          // right pane, large and bold, closing the block
    ResultAlone,          // right pane, large and bold, the whole block on its own
};

// Where the PDF report puts a line.
enum class ReportColumn { Left, Right, Result };

// One summary line and how each consumer shows it. The classification follows the texts as
// they stand (the user's label included), so a label naming a signal moves the lines after it.
struct SummaryLine {
    std::string text;
    LineRole role = LineRole::General;
    bool label_edit = false;        // the pane puts the label Edit button at its end
    bool calibration_edit = false;  // the pane puts the calibration Edit button at its end
    ReportColumn column = ReportColumn::Left;
    bool report_grey = false;

    bool in_right_pane() const {
        return role != LineRole::General && role != LineRole::GeneralSuperseded;
    }
    bool superseded() const {
        return role == LineRole::GeneralSuperseded || role == LineRole::DetectionSuperseded;
    }
};

// The states of the two manual detection buttons: enabled when the dataset's own calibration
// is known and its measurement type reports the signal.
struct DetectionButtons {
    bool fluo = false;
    bool abs = false;
};
DetectionButtons detection_buttons(const Header& h);

// One signal's detection and result as its summary lines show them.
struct SignalResult {
    std::string_view unit;    // "E.Coli/100mL", "Total Coliform/100mL", "Enterococci/100mL"
    std::string detection;    // the instrument's detection time text, "N/A" when it gave none
    std::string manual_time;  // the manual time rounded to 2 decimals; empty when none is set
    std::string count;        // the count text of the result line
    bool at_most = false;     // not detected: the result line reads "<unit> ≤ <count>"
    bool manual = false;      // the count comes from the manual time: " (Manual)", else " (Auto)"
};
// Nothing when the dataset's own calibration is unknown or its measurement type does not
// report the signal. Recomputed counts use `count_floor`.
std::optional<SignalResult> signal_result(const Header& h, SignalKind signal, int count_floor);

struct Summary {
    std::vector<SummaryLine> lines;
    bool fluo_button_enabled = false;  // state of the manual fluorescence detection button
    bool abs_button_enabled = false;   // state of the manual absorbance detection button

    std::vector<std::string> texts() const;
};

// The ordered summary lines of a dataset; recomputed counts use `count_floor`.
Summary format_dataset_header(const Header& h, int count_floor);

inline constexpr std::string_view kLessOrEqual = " \u2264 ";

}  // namespace nivaro
