/*
 * Builds the summary in two passes: summary_texts writes the ordered strings, then classify reads
 * those same strings back to give each line its role, column and flags. The wording is therefore
 * part of the logic, and changing a prefix or a unit text can move a line to another pane. Units
 * and the choice of signals follow the dataset's own calibration, while counts recomputed from a
 * time follow the edited one when it is found. Nothing is stored between calls; everything is
 * worked out again from the header.
 */
#include "core/model/summary.hpp"

#include <cmath>

#include "core/model/number_format.hpp"

namespace nivaro {

const CalibrationRow* own_calibration(const Header& h) {
    return find_calibration(text_or_empty(h, key::kCalibration));
}

const CalibrationRow* effective_calibration(const Header& h) {
    std::string_view edit = text_or_empty(h, key::kCalibrationEdit);
    if (!edit.empty())
        if (const CalibrationRow* row = find_calibration(edit)) return row;
    // Reached without an edit and also with an edit code that no row matches, so an unknown edit
    // still computes with the dataset's own slopes.
    return own_calibration(h);
}

// Goes by the own row and not the effective one: editing the calibration changes the counts but
// not the units or which signals are reported.
const MeasurementType* own_type(const Header& h) {
    const CalibrationRow* row = own_calibration(h);
    return row ? find_type(row->calib_type) : nullptr;
}

int count_floor_of(const Header& h) {
    const CalibrationRow* row = own_calibration(h);
    return row ? row->count_floor : 0;
}

// With a slope of -0.5 and an intercept of 6, a time of 8 hours gives 10^(-4 + 6) = 100. The NaN
// case does not arise through signal_result, which needs an own row first, and
// effective_calibration falls back to that row.
double get_ec_count(const Header& h, double time_hrs) {
    const CalibrationRow* row = effective_calibration(h);
    if (!row) return std::nan("");
    return std::pow(10.0, time_hrs * row->ec_slope + row->ec_intercept);
}

double get_tc_count(const Header& h, double time_hrs) {
    const CalibrationRow* row = effective_calibration(h);
    if (!row) return std::nan("");
    return std::pow(10.0, time_hrs * row->tc_slope + row->tc_intercept);
}

std::string format_count(double count, int count_floor) {
    // With a floor of 10, a count of 7.3 becomes 9 and prints as "9". A floor of 0 changes
    // nothing, as a power of ten is not negative.
    if (count < count_floor) count = count_floor - 1;
    // The limit is tested before rounding, so 9999.7 still takes the fixed form and prints as
    // "10000".
    if (count < 10000) return format_fixed0(count);
    return format_exp2(count);
}

namespace {

// What differs between the two signals, so that result_of and detection_lines serve both. classify
// searches for the "(Auto)" part of these prefixes, so the two places must change together.
struct Signal {
    std::string_view auto_prefix;    // "Fluorescence (Auto): "
    std::string_view manual_prefix;  // "Fluorescence (Manual): "
    std::string_view detection_key;
    std::string_view manual_key;
    std::string_view count_key;
    double (*count)(const Header&, double);
};

constexpr Signal kFluo{"Fluorescence (Auto): ", "Fluorescence (Manual): ",
                       key::kDetectionEc,       key::kFluoManual,
                       key::kCountEc,           get_ec_count};
constexpr Signal kAbs{"Absorbance (Auto): ", "Absorbance (Manual): ", key::kDetectionTc,
                      key::kAbsManual,       key::kCountTc,           get_tc_count};

// The reference stays valid for the whole run, since both tables are constants at namespace level.
const Signal& signal_of(SignalKind kind) {
    return kind == SignalKind::Fluorescence ? kFluo : kAbs;
}

// An absent detection time or count text reads as "N/A": the instrument gave none.
std::string_view text_or_na(const Header& h, std::string_view k) {
    const std::string* v = find_value(h, k);
    return v ? std::string_view(*v) : std::string_view("N/A");
}

// Picks the source of the count in a fixed order: a manual time first, then a missing detection,
// then a recomputation under an edited calibration, and last the instrument's own count.
SignalResult result_of(const Header& h, const Signal& s, std::string_view unit, int floor) {
    SignalResult r;
    r.unit = unit;
    r.detection = text_or_na(h, s.detection_key);
    const double manual = manual_time(h, s.manual_key);
    // Rounded for display only: 7.456 is shown as 7.46, while the count below is computed from
    // 7.456.
    if (manual > 0) r.manual_time = repr(round_to(manual, 2));
    const std::string_view device_count = text_or_na(h, s.count_key);
    // Filled by parse_decimal in the third condition and read only in that branch, after the parse
    // succeeded.
    double t;
    if (manual > 0) {
        r.count = format_count(s.count(h, manual), floor);
        r.manual = true;
    } else if (r.detection == "N/A") {
        // An edited calibration makes no difference here, because there is no time to recompute a
        // count from.
        r.count = device_count;
        r.at_most = true;
    } else if (!text_or_empty(h, key::kCalibrationEdit).empty() && parse_decimal(r.detection, t)) {
        r.count = format_count(s.count(h, t), floor);
    } else {
        // Unedited, or a detection time that is not a number: the instrument's own count.
        r.count = device_count;
    }
    return r;
}

// The automatic line is written even when a manual time exists; classify then marks it as
// superseded. "N/A" gets no 'h', as it is not a time.
void detection_lines(std::vector<std::string>& out, const Signal& s, const SignalResult& r) {
    std::string line(s.auto_prefix);
    line += r.detection;
    if (r.detection != "N/A") line += 'h';
    out.push_back(std::move(line));
    if (!r.manual_time.empty()) {
        std::string m(s.manual_prefix);
        m += r.manual_time;
        m += 'h';
        out.push_back(std::move(m));
    }
}

// An undetected signal reads like "E.Coli/100mL ≤ 10 (Auto)". at_most and manual are never both
// set, since result_of sets them in separate branches.
void result_line(std::vector<std::string>& out, const SignalResult& r) {
    std::string line(r.unit);
    line += r.at_most ? kLessOrEqual : std::string_view(": ");
    line += r.count;
    line += r.manual ? " (Manual)" : " (Auto)";
    out.push_back(std::move(line));
}

void add(std::vector<std::string>& out, std::string_view prefix, std::string_view value) {
    std::string line(prefix);
    line += value;
    out.push_back(std::move(line));
}

// The summary texts of a dataset.
std::vector<std::string> summary_texts(const Header& h, int floor) {
    std::vector<std::string> out;
    out.reserve(16);
    // Serial and firmware lines are left out when the header lacks them, while the label, times
    // and temperatures below keep their line with an empty value.
    if (const std::string* v = find_value(h, key::kSerial)) add(out, "Serial: ", *v);
    if (const std::string* v = find_value(h, key::kFirmware)) add(out, "Firmware Version: ", *v);
    // Shows the type of the edited calibration when that is known, although the units further down
    // stay those of the own one.
    if (const CalibrationRow* row = effective_calibration(h))
        add(out, "Measurement Type: ", row->measurement_type);
    add(out, "Label: ", text_or_empty(h, key::kLabel));
    add(out, "Start Time: ", text_or_empty(h, key::kTimeStart));
    add(out, "Incubation Temperature: ", text_or_empty(h, key::kIncubationTemp));
    add(out, "Sample Temperature: ", text_or_empty(h, key::kSampleTemp));
    add(out, "Detection Algorithm: ", text_or_empty(h, key::kAlgorithm));

    std::string_view own_code = text_or_empty(h, key::kCalibration);
    std::string_view edit_code = text_or_empty(h, key::kCalibrationEdit);
    const CalibrationRow* own = find_calibration(own_code);
    // Tested before the edit code is looked at: a known edit does not make up for an unknown own
    // calibration.
    if (!own) {
        std::string line("Calibration: ");
        line += own_code;
        line += " (Calibration not found: Please update Downloader app)";
        out.push_back(std::move(line));
        // Without a measurement type there are no units, detection or result lines.
        return out;
    }
    // Null for both no edit and an unknown edit code. The branch below tells them apart by
    // edit_code and shows an unknown code as it was entered.
    const CalibrationRow* edit = edit_code.empty() ? nullptr : find_calibration(edit_code);
    if (!edit_code.empty()) {
        std::string orig("Calibration (orig): ");
        orig += calib_choice_label(*own);
        out.push_back(std::move(orig));
        std::string now("Calibration (new): ");
        now += edit ? calib_choice_label(*edit) : std::string(edit_code);
        out.push_back(std::move(now));
    } else {
        add(out, "Calibration: ", calib_choice_label(*own));
    }
    // Both results are worked out first because the lines are interleaved: the detection lines of
    // both signals, then the two result lines. classify needs the result lines last and next to
    // each other, fluorescence before absorbance.
    const std::optional<SignalResult> fluo = signal_result(h, SignalKind::Fluorescence, floor);
    const std::optional<SignalResult> abs = signal_result(h, SignalKind::Absorbance, floor);
    if (fluo) detection_lines(out, kFluo, *fluo);
    if (abs) detection_lines(out, kAbs, *abs);
    if (fluo) result_line(out, *fluo);
    if (abs) result_line(out, *abs);
    return out;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Sorts the lines into the panes and the report columns by their texts, once for all of them:
// general lines until the first line that names a signal, detection lines after it, and in the
// report the count lines from the first one on.
std::vector<SummaryLine> classify(std::vector<std::string> texts, const Header& h) {
    const bool calibration_edited = !text_or_empty(h, key::kCalibrationEdit).empty();
    const bool fluo_manual = manual_time(h, key::kFluoManual) > 0;
    const bool abs_manual = manual_time(h, key::kAbsManual) > 0;
    std::vector<SummaryLine> lines;
    lines.reserve(texts.size());
    // Both flags are latches: once a line sets one, it holds for all the lines after it, so the
    // order of the texts decides the layout.
    bool detection = false;
    bool result_block = false;
    for (std::string& text : texts) {
        SummaryLine line;
        detection = detection || contains(text, "Fluorescence") || contains(text, "Absorbance");
        if (!detection) {
            // "Calibration (new):" matches neither text, so after an edit the new line stays in
            // normal colour and carries the Edit button, while the original turns grey.
            const bool superseded = calibration_edited && (contains(text, "Calibration:") ||
                                                           contains(text, "Calibration (orig):"));
            line.role = superseded ? LineRole::GeneralSuperseded : LineRole::General;
            line.label_edit = !superseded && contains(text, "Label");
            line.calibration_edit = !superseded && contains(text, "Calibration");
            line.column = ReportColumn::Left;
            line.report_grey = superseded;
        } else {
            // The manual line contains "(Manual)" and so does not match; only the automatic line
            // of a signal with a manual time is superseded.
            const bool superseded = (contains(text, "Fluorescence (Auto)") && fluo_manual) ||
                                    (contains(text, "Absorbance (Auto)") && abs_manual);
            if (superseded)
                line.role = LineRole::DetectionSuperseded;
            else if (contains(text, "E.Coli"))
                line.role = LineRole::ResultOpen;
            else if (contains(text, "Total Coliform"))
                line.role = LineRole::ResultClose;
            else if (contains(text, "Enterococci"))
                line.role = LineRole::ResultAlone;
            else
                line.role = LineRole::Detection;
            // Asks for the full unit with "/100mL", where the roles above go by the name alone.
            // This starts the result column at the first count line.
            result_block = result_block || contains(text, "E.Coli/100mL") ||
                           contains(text, "Total Coliform/100mL") ||
                           contains(text, "Enterococci/100mL");
            line.column = result_block ? ReportColumn::Result : ReportColumn::Right;
            line.report_grey = !result_block && superseded;
        }
        // Moved only now, because the tests above still read the text.
        line.text = std::move(text);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace

std::optional<SignalResult> signal_result(const Header& h, SignalKind signal, int count_floor) {
    const MeasurementType* type = own_type(h);
    if (!type) return std::nullopt;
    const std::string_view unit =
        signal == SignalKind::Fluorescence ? type->unit_fluo : type->unit_abs;
    // An empty unit in the type's row is how a signal is marked as not reported.
    if (unit.empty()) return std::nullopt;
    return result_of(h, signal_of(signal), unit, count_floor);
}

// Applies the same two conditions as signal_result, so a button is enabled exactly when its signal
// has lines in the summary.
DetectionButtons detection_buttons(const Header& h) {
    const MeasurementType* type = own_type(h);
    if (!type) return {};
    return {!type->unit_fluo.empty(), !type->unit_abs.empty()};
}

std::vector<std::string> Summary::texts() const {
    std::vector<std::string> out;
    out.reserve(lines.size());
    for (const SummaryLine& line : lines) out.push_back(line.text);
    return out;
}

// The texts and their classification must come from the same header: classify reads the edit code
// and manual times from it again to decide which lines are superseded.
Summary format_dataset_header(const Header& h, int floor) {
    Summary sum;
    const DetectionButtons buttons = detection_buttons(h);
    sum.lines = classify(summary_texts(h, floor), h);
    sum.fluo_button_enabled = buttons.fluo;
    sum.abs_button_enabled = buttons.abs;
    return sum;
}

}  // namespace nivaro
