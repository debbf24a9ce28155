// The user's edits of a dataset: a label, another calibration, manual detection times. One set
// of rules for the window and nivaro-cli; each edit is a new value for one of the four keys the
// program adds to a dataset header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

struct UserEdit {
    std::string_view key;  // key::kLabel, kCalibrationEdit, kFluoManual or kAbsManual
    std::string value;
};

// Writes the edit into `h`, a label cleaned by label_text (saved edits come from a database
// other programs can write). Throws std::invalid_argument for a key the user may not set.
void apply_edit(Header& h, const UserEdit& edit);

// Whether any of the user's edits is in effect: a label, a calibration override or a manual
// detection time (what the library keeps as saved edits).
bool has_user_edits(const Header& h);

// A label as stored: every control character (U+0000..U+001F, U+007F..U+009F) and the line and
// paragraph separators U+2028 and U+2029 replaced by a space, so a label stays one line of the
// summary, the CSV file and the results table.
std::string label_text(std::string_view answer);

// The longest label the user may enter, in characters: a label is a name for a sample site.
inline constexpr std::size_t kMaxLabelLength = 1000;

// Why a typed label is refused ("A label has at most 1000 characters; this one has 1200."),
// for a message; empty when it may be entered.
std::string label_refusal(std::string_view answer);

// Label: a non-empty answer becomes the label (see label_text); an empty one changes nothing (a
// label cannot be cleared), nor does a refused one (see label_refusal).
std::optional<UserEdit> label_edit(std::string_view answer);

// The calibration choice labels offered for a dataset: the calibrations of its own
// measurement type whose incubator window holds its "Incubator Version" (absent or not a
// number: 0), in table order. Empty when its own calibration is unknown.
std::vector<std::string> calibration_choices(const Header& h);
// Why a dataset has no calibration choices, for the calibration dialog: its own calibration
// is unknown, or no calibration of its measurement type fits its incubator version. Empty when
// it has choices.
std::string why_no_calibration_choices(const Header& h);
// The choice label among `choices` whose code is exactly `code`.
std::optional<std::string> choice_with_code(const std::vector<std::string>& choices,
                                            std::string_view code);
// Whether a choice label stands for the dataset's own calibration: it contains its code.
bool is_own_calibration(const Header& h, std::string_view choice_label);
// Submitting a choice: the dataset's own calibration removes the override, any other choice
// sets its code (the text before its first blank) as the override.
UserEdit calibration_edit(const Header& h, std::string_view choice_label);
// The calibration dialog's Default: no override.
UserEdit calibration_revert();

std::string_view manual_time_key(SignalKind signal);
// Whether the signal's manual detection can be set: the dataset's own calibration is known and
// its measurement type reports that signal (the state of the detection button).
bool manual_detection_available(const Header& h, SignalKind signal);
// A press at `position` hours: the nearest sample time (`get_closest_point_x` over the
// unrounded sample times) becomes the manual time.
UserEdit manual_detection_edit(SignalKind signal, const std::vector<double>& sample_times,
                               double position);
// Reverting or cancelling: the manual time becomes 0 (none).
UserEdit manual_detection_revert(SignalKind signal);

}  // namespace nivaro
