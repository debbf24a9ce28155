/*
 * Works out where a detection marker stands on the time axis and what its label says. Both signals
 * run through one routine, steered by a MarkerParams of header keys and a count function; a manual
 * time takes precedence over the one the device reported.
 */
#include "core/model/markers.hpp"

#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"

namespace nivaro {

namespace {

struct MarkerParams {
    bool fluorescence;
    std::string_view manual_key;
    std::string_view time_key;
    std::string_view count_key;
    std::string_view separator;
    // Computes the signal's count for a given detection time, needed when the header's own count
    // does not apply.
    double (*count)(const Header&, double);
};

std::optional<Marker> marker(const Header& h, int floor, const MarkerParams& p) {
    const MeasurementType* type = own_type(h);
    if (!type) return std::nullopt;
    const std::string_view unit = p.fluorescence ? type->unit_fluo : type->unit_abs;
    Marker m;
    m.color = p.fluorescence ? type->color_fluo : type->color_abs;

    const double manual = manual_time(h, p.manual_key);
    if (manual > 0) {
        // Only the position and its text are rounded: 18.046 shows as 18.05, while the count below
        // uses 18.046.
        m.position = round_to(manual, 2);
        append_repr(m.text, m.position);
        m.text += "h\n";
        m.text += unit;
        m.text += ": ";
        m.text += format_count(p.count(h, manual), floor);
        return m;
    }
    const std::string* device_time = find_value(h, p.time_key);
    if (!device_time || device_time->find("N/A") != std::string::npos) return std::nullopt;
    // A device time that is not a number has no place on the axis.
    if (!parse_decimal(*device_time, m.position)) return std::nullopt;
    m.text = *device_time;
    m.text += "h\n";
    m.text += unit;
    m.text += p.separator;
    // The device's count belongs to its own calibration, so under an override it is computed
    // again; otherwise the device's text is shown as it came, without applying the floor.
    if (!text_or_empty(h, key::kCalibrationEdit).empty())
        m.text += format_count(p.count(h, m.position), floor);
    else
        m.text += text_or_empty(h, p.count_key);
    return m;
}

}  // namespace

std::optional<Marker> ec_marker(const Header& h, int floor) {
    return marker(h, floor,
                  {true, key::kFluoManual, key::kDetectionEc, key::kCountEc, ":", get_ec_count});
}

std::optional<Marker> tc_marker(const Header& h, int floor) {
    return marker(h, floor,
                  {false, key::kAbsManual, key::kDetectionTc, key::kCountTc, ": ", get_tc_count});
}

}  // namespace nivaro
