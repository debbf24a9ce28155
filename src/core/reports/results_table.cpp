/*
 * Turns dataset headers into semicolon-separated text. results_table writes the column names and
 * then one row per header; results_table_row collects plain cells, which are escaped only when
 * add_row passes them through field. Names and cells are matched by position alone, so
 * results_table_columns and results_table_row must change together: both give 17 fixed entries, a
 * pair for each unit in kCountUnits, and a last pair when limits are given.
 */
#include "core/reports/results_table.hpp"

#include <optional>

#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"

namespace nivaro {

namespace {

// The result units a row has cells for: every unit a measurement type reports.
constexpr std::string_view kCountUnits[] = {"E.Coli/100mL", "Total Coliform/100mL",
                                            "Enterococci/100mL"};

// A text a spreadsheet would take for a formula (=, +, -, @, a tab or a carriage return first)
// gets a leading apostrophe, so it is shown as text; a number ("-2.5") is never changed.
std::string spreadsheet_text(std::string_view text) {
    if (text.empty() || std::string_view("=+-@\t\r").find(text.front()) == std::string_view::npos)
        return std::string(text);
    double number = 0;
    if (parse_decimal(text, number)) return std::string(text);
    return "'" + std::string(text);
}

// The apostrophe is added before the quoting, so it lands inside the quotes: =a;b becomes "'=a;b".
// Inner quotes are doubled, so a"b becomes "a""b", and a cell with no separator, quote or line
// break stays unquoted.
std::string field(std::string_view cell) {
    const std::string text = spreadsheet_text(cell);
    if (text.find_first_of(";\"\r\n") == std::string_view::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

std::string results_table_field(std::string_view cell) {
    return field(cell);
}

namespace {

// The detection time in effect and where it comes from.
void add_detection(std::vector<std::string>& cells, const std::optional<SignalResult>& r) {
    // Two cells are pushed even without a result; otherwise the cells after them would slide into
    // the wrong columns.
    if (!r) {
        cells.insert(cells.end(), {"", ""});
        return;
    }
    const bool manual = !r->manual_time.empty();
    cells.push_back(manual ? r->manual_time : r->detection);
    cells.push_back(manual ? "Manual" : "Auto");
}

}  // namespace

const std::vector<std::string>& results_table_columns(bool with_limits) {
    if (with_limits) {
        // Built on the first call and kept until the program ends, so the returned reference stays
        // valid. The inner call uses the default false and so reaches the other list: its 23 names
        // and these two make 25.
        static const std::vector<std::string> columns_with_limits = [] {
            std::vector<std::string> c = results_table_columns();
            c.insert(c.end(), {"Limit", "Judgement"});
            return c;
        }();
        return columns_with_limits;
    }
    static const std::vector<std::string> columns = [] {
        std::vector<std::string> c = {"Position",
                                      "Serial",
                                      "Start Time",
                                      "Label",
                                      "Measurement Type",
                                      "Firmware Version",
                                      "Incubation Temperature",
                                      "Sample Temperature",
                                      "Detection Algorithm",
                                      "Calibration",
                                      "Calibration Name",
                                      "Original Calibration",
                                      "Original Calibration Name",
                                      "Fluorescence Detection (h)",
                                      "Fluorescence Detection Source",
                                      "Absorbance Detection (h)",
                                      "Absorbance Detection Source"};
        for (std::string_view unit : kCountUnits) {
            c.emplace_back(unit);
            c.push_back(std::string(unit) + " Source");
        }
        return c;
    }();
    return columns;
}

// The cells come back unescaped; a caller that writes them out itself has to pass each through
// results_table_field.
std::vector<std::string> results_table_row(std::size_t position, const Header& h,
                                           const std::vector<Limit>* limits) {
    // The same floor goes to both signal results and to the judgement, so the counts shown and the
    // verdict on them rest on one value.
    const int floor = count_floor_of(h);
    const CalibrationRow* own = own_calibration(h);
    const CalibrationRow* effective = effective_calibration(h);
    const std::string_view edit_code = text_or_empty(h, key::kCalibrationEdit);
    // An edit code counts only when the dataset's own calibration is known. Otherwise the else
    // branch below shows the header's calibration text and leaves the other three calibration
    // cells empty.
    const bool edited = own && !edit_code.empty();

    std::vector<std::string> cells;
    cells.reserve(results_table_columns().size());
    cells.push_back(std::to_string(position));
    cells.emplace_back(text_or_empty(h, key::kSerial));
    cells.emplace_back(text_or_empty(h, key::kTimeStart));
    cells.emplace_back(text_or_empty(h, key::kLabel));
    cells.emplace_back(effective ? effective->measurement_type : std::string_view());
    cells.emplace_back(text_or_empty(h, key::kFirmware));
    cells.emplace_back(text_or_empty(h, key::kIncubationTemp));
    cells.emplace_back(text_or_empty(h, key::kSampleTemp));
    cells.emplace_back(text_or_empty(h, key::kAlgorithm));
    // The calibration in effect, and the dataset's own when the user chose another.
    if (own) {
        // An edit code that find_calibration does not know is still shown as the code, with an
        // empty name beside it.
        const CalibrationRow* edit = edited ? find_calibration(edit_code) : nullptr;
        cells.emplace_back(edited ? edit_code : own->code);
        cells.emplace_back(edited ? (edit ? edit->name : std::string_view()) : own->name);
        cells.emplace_back(edited ? own->code : std::string_view());
        cells.emplace_back(edited ? own->name : std::string_view());
    } else {
        cells.emplace_back(text_or_empty(h, key::kCalibration));
        cells.insert(cells.end(), {"", "", ""});
    }
    const std::optional<SignalResult> fluo = signal_result(h, SignalKind::Fluorescence, floor);
    const std::optional<SignalResult> abs = signal_result(h, SignalKind::Absorbance, floor);
    add_detection(cells, fluo);
    add_detection(cells, abs);
    for (std::string_view unit : kCountUnits) {
        // Fluorescence is tried first, so it fills the cells when both signals report the same
        // unit. With a fluorescence result in Enterococci/100mL and no absorbance result, the
        // first two pairs stay empty and the third is filled.
        const SignalResult* r = fluo && fluo->unit == unit ? &*fluo
                                : abs && abs->unit == unit ? &*abs
                                                           : nullptr;
        if (!r) {
            cells.insert(cells.end(), {"", ""});
            continue;
        }
        // A count of 10 with at_most set is written as "≤ 10".
        cells.push_back(r->at_most ? "\u2264 " + r->count : r->count);
        cells.push_back(r->manual ? "Manual" : "Auto");
    }
    if (limits) {
        const DatasetJudgement judged = judge_dataset(h, floor, *limits);
        cells.push_back(judged.limit ? judged.limit->name : std::string());
        cells.emplace_back(judgement_name(judged.worst));
    }
    return cells;
}

std::string results_table(const std::vector<Header>& headers, const std::vector<Limit>* limits) {
    std::string out;
    // Separators go between cells, so an empty cell still holds its place: a, nothing and b give
    // "a;;b".
    auto add_row = [&out](const std::vector<std::string>& cells) {
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (i) out += ';';
            out += field(cells[i]);
        }
        out += '\n';
    };
    // The header row and the data rows depend on the same pointer, so the last two columns appear
    // in both or in neither.
    add_row(results_table_columns(limits != nullptr));
    for (std::size_t i = 0; i < headers.size(); ++i)
        add_row(results_table_row(i + 1, headers[i], limits));
    return out;
}

// Copies just the headers, not the datasets' rows, so that both overloads build the table in one
// place.
std::string results_table(const std::vector<Dataset>& datasets, const std::vector<Limit>* limits) {
    std::vector<Header> headers;
    headers.reserve(datasets.size());
    for (const Dataset& d : datasets) headers.push_back(d.header);
    return results_table(headers, limits);
}

}  // namespace nivaro
