/*
 * Builds the user's edits as UserEdit values and writes them into a dataset header. The functions
 * that make an edit leave the header alone; apply_edit alone changes one, so a caller can drop an
 * edit before it takes effect. The queries read the header as it stands and therefore see edits
 * applied earlier. No state is kept between calls.
 */
#include "core/model/dataset_edits.hpp"

#include <stdexcept>

#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"
#include "core/model/series_queries.hpp"
#include "core/model/summary.hpp"

namespace nivaro {

void apply_edit(Header& h, const UserEdit& edit) {
    // The key is checked before anything is written, so a refused edit leaves the header as it
    // was.
    if (edit.key != key::kLabel && edit.key != key::kCalibrationEdit &&
        edit.key != key::kFluoManual && edit.key != key::kAbsManual)
        throw std::invalid_argument("not a key the user sets: " + std::string(edit.key));
    // A label from the library may have been written by another program: cleaned like a typed
    // one before it reaches a summary line, a CSV file or the results table.
    h.insert_or_assign(std::string(edit.key),
                       edit.key == key::kLabel ? label_text(edit.value) : edit.value);
}

bool has_user_edits(const Header& h) {
    // Values are tested, not the presence of keys: a revert leaves its key in the header with an
    // empty text or a zero time, and that must count as no edit.
    return !text_or_empty(h, key::kLabel).empty() ||
           !text_or_empty(h, key::kCalibrationEdit).empty() ||
           manual_time(h, key::kFluoManual) > 0 || manual_time(h, key::kAbsManual) > 0;
}

std::string label_text(std::string_view answer) {
    std::string out;
    out.reserve(answer.size());
    for (std::size_t i = 0; i < answer.size(); ++i) {
        // Where plain char is signed, bytes from 0x80 up would be negative and pass the test for c
        // < 0x20, turning each byte of an accented letter into a space.
        const auto c = static_cast<unsigned char>(answer[i]);
        // Past the end, next is 0, which matches no pair below, so a lone 0xC2 as the last byte is
        // copied unchanged.
        const auto next = i + 1 < answer.size() ? static_cast<unsigned char>(answer[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += ' ';
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080..U+009F
            out += ' ';
            // Skips the second byte as well: C2 85 becomes one space. Left in, the 85 would be
            // copied alone and break the UTF-8.
            ++i;
        } else if (c == 0xE2 && next == 0x80 && i + 2 < answer.size() &&
                   (answer[i + 2] == '\xA8' || answer[i + 2] == '\xA9')) {  // U+2028, U+2029
            out += ' ';
            i += 2;
        } else {
            out += answer[i];
        }
    }
    return out;
}

std::size_t label_length(std::string_view text) {
    std::size_t n = 0;
    // Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so "é", stored as C3 A9,
    // counts as one character.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string label_refusal(std::string_view answer) {
    const std::size_t length = label_length(answer);
    if (length <= kMaxLabelLength) return {};
    return "A label has at most " + std::to_string(kMaxLabelLength) + " characters; this one has " +
           std::to_string(length) + ".";
}

std::optional<UserEdit> label_edit(std::string_view answer) {
    // The raw answer is measured, not the cleaned one; label_text puts one space for each
    // character it replaces, so the length in characters stays the same.
    if (answer.empty() || !label_refusal(answer).empty()) return std::nullopt;
    return UserEdit{key::kLabel, label_text(answer)};
}

std::vector<std::string> calibration_choices(const Header& h) {
    const CalibrationRow* own = own_calibration(h);
    return filter_calib_list(number_or(h, key::kIncubatorVersion, 0.0),
                             own ? own->calib_type : std::string_view());
}

std::string why_no_calibration_choices(const Header& h) {
    if (!calibration_choices(h).empty()) return {};
    // An unknown calibration is reported first: without it there is no measurement type, so a
    // message about the incubator version would mislead.
    if (!own_calibration(h))
        return "This dataset's calibration (" + std::string(text_or_empty(h, key::kCalibration)) +
               ") is unknown: Please update Downloader app";
    const std::string_view version = text_or_empty(h, key::kIncubatorVersion);
    if (version.empty()) return "No calibration fits this dataset's incubator version";
    return "No calibration fits this dataset's incubator version (" + std::string(version) + ")";
}

std::optional<std::string> choice_with_code(const std::vector<std::string>& choices,
                                            std::string_view code) {
    for (const std::string& choice : choices)
        if (code_of_choice(choice) == code) return choice;
    return std::nullopt;
}

bool is_own_calibration(const Header& h, std::string_view choice_label) {
    return choice_label.find(text_or_empty(h, key::kCalibration)) != std::string_view::npos;
}

UserEdit calibration_edit(const Header& h, std::string_view choice_label) {
    // The own calibration is stored as an empty override rather than as its code, so
    // has_user_edits does not take it for an edit.
    if (is_own_calibration(h, choice_label)) return calibration_revert();
    return {key::kCalibrationEdit, std::string(code_of_choice(choice_label))};
}

UserEdit calibration_revert() {
    return {key::kCalibrationEdit, std::string()};
}

std::string_view manual_time_key(SignalKind signal) {
    return signal == SignalKind::Fluorescence ? key::kFluoManual : key::kAbsManual;
}

bool manual_detection_available(const Header& h, SignalKind signal) {
    const DetectionButtons buttons = detection_buttons(h);
    return signal == SignalKind::Fluorescence ? buttons.fluo : buttons.abs;
}

UserEdit manual_detection_edit(SignalKind signal, const std::vector<double>& sample_times,
                               double position) {
    // Stored with repr, not rounded for display, so that counts are later worked out at the sample
    // time itself.
    return {manual_time_key(signal), repr(get_closest_point_x(sample_times, position))};
}

UserEdit manual_detection_revert(SignalKind signal) {
    // Zero means none because readers of the manual time accept only values above 0.
    return {manual_time_key(signal), repr(0.0)};
}

}  // namespace nivaro
