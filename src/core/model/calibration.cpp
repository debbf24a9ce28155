/*
 * Holds the calibration and measurement-type tables and answers look-ups by scanning them from the
 * front. A calibration row refers to its measurement type by key, so its calib_type has to match a
 * key in TYPE for find_type to succeed. Choice labels are built from a row's code and name, and
 * code_of_choice turns a label back into the code that find_calibration expects. Returned row
 * pointers point into the constant tables, so callers never free them.
 */
#include "core/model/calibration.hpp"

namespace nivaro {

// Row order is also the order of the choice lists. Codes must not contain a blank, or
// code_of_choice would cut them short.
const std::array<CalibrationRow, 7> CALIBRATION = {{
    {"1.5.26", "E.Coli UNDW - Plastic", -0.844871, 10.2401, -0.768833, 9.09672,
     "E.Coli TC Fresh Water", 2, 0, 3.0, "ECOLI_TC"},
    {"1.6.35", "E.Coli TC River Lab - Plastic", -0.7371, 9.5129, -0.7111, 8.9942,
     "E.Coli TC Fresh Water", 2, 0, 3.0, "ECOLI_TC"},
    {"1.6.36", "E.Coli TC Sea Lab - Plastic", -0.7892, 9.5054, -0.8132, 9.3848,
     "E.Coli TC Sea Water", 12, 0, 3.0, "ECOLI_TC"},
    {"1.6.40", "E.Coli TC River - Plastic v2 (KT2024)", -0.80337159, 9.53650952, -0.79074615,
     9.69651175, "E.Coli TC Fresh Water", 2, 3.05, 4.0, "ECOLI_TC"},
    {"1.6.41", "E.Coli TC Seawater - Plastic v2 (KT2024)", -0.903, 9.97, -0.707, 8.93,
     "E.Coli TC Sea Water", 12, 3.05, 4.0, "ECOLI_TC"},
    {"1.6.42", "Enterococci River - Plastic v2 (MS2024)", 0, 0, -0.707, 8.93,
     "Enterococci Fresh Water", 12, 3.05, 4.0, "ENTERO"},
    {"1.6.43", "Enterococci Seawater - Plastic (MS2024)", 0, 0, -0.578, 8.78,
     "Enterococci Sea Water", 12, 3.05, 4.0, "ENTERO"},
}};

const std::array<MeasurementType, 3> TYPE = {{
    {"ECOLI_TC", "E.Coli/100mL", "Total Coliform/100mL", "m", "orange"},
    {"ENTERO", "", "Enterococci/100mL", "w", "turquoise"},
    {"FECAL", "Fecal.Coli/100mL", "", "", ""},
}};

const CalibrationRow* find_calibration(std::string_view code) {
    for (const auto& row : CALIBRATION)
        if (row.code == code) return &row;
    return nullptr;
}

const MeasurementType* find_type(std::string_view calib_type) {
    for (const auto& t : TYPE)
        if (t.key == calib_type) return &t;
    return nullptr;
}

std::string calib_choice_label(const CalibrationRow& row) {
    std::string s;
    s.reserve(row.code.size() + row.name.size() + 3);
    s.append(row.code).append(" (").append(row.name).append(")");
    return s;
}

// "1.6.40 (E.Coli TC River ...)" gives "1.6.40". The result is a view into the caller's label and
// must not outlive it.
std::string_view code_of_choice(std::string_view label) {
    size_t blank = label.find(' ');
    return blank == std::string_view::npos ? label : label.substr(0, blank);
}

// For ECOLI_TC, version 3.05 gives 1.6.40 and 1.6.41, while 3.0 gives an empty list: the older
// windows exclude their upper bound.
std::vector<std::string> filter_calib_list(double inc_version, std::string_view calib_type) {
    std::vector<std::string> list;
    for (const auto& row : CALIBRATION)
        if (row.inc_version_min <= inc_version && inc_version < row.inc_version_max &&
            row.calib_type == calib_type)
            list.push_back(calib_choice_label(row));
    return list;
}

std::vector<std::string> all_calib_labels() {
    std::vector<std::string> list;
    for (const auto& row : CALIBRATION) list.push_back(calib_choice_label(row));
    return list;
}

}  // namespace nivaro
