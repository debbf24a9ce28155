// The small dialog in which a manual detection time is typed instead of clicked.
#pragma once

#include <optional>

class QWidget;

namespace nivaro::view {

// Asks for a detection time in hours between `min_h` and `max_h` (two decimals), starting at
// `initial_h`. No value when cancelled. Tests script the answer with set_detection_time_answer.
std::optional<double> ask_detection_time(QWidget* parent, double min_h, double max_h,
                                         double initial_h);

// For tests: the next ask_detection_time calls return `answer` without a dialog (no value
// answers like Cancel). reset_detection_time_answer shows the dialog again.
void set_detection_time_answer(std::optional<double> answer);
void reset_detection_time_answer();

}  // namespace nivaro::view
