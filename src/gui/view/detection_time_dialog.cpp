/*
 * Asks for a time through Qt's modal number dialog, unless a scripted answer is active, which is
 * returned at once. The script lives in one static object shared by the setter, the reset and the
 * question.
 */
#include "gui/view/detection_time_dialog.hpp"

#include <QInputDialog>

namespace nivaro::view {

namespace {

struct ScriptedAnswer {
    // Kept apart from `value`, because an empty `value` is itself an answer: Cancel.
    bool active = false;
    std::optional<double> value;
};

ScriptedAnswer& scripted() {
    static ScriptedAnswer answer;
    return answer;
}

}  // namespace

void set_detection_time_answer(std::optional<double> answer) {
    scripted() = {true, answer};
}

void reset_detection_time_answer() {
    scripted() = {};
}

std::optional<double> ask_detection_time(QWidget* parent, double min_h, double max_h,
                                         double initial_h) {
    if (scripted().active) return scripted().value;
    bool ok = false;
    const double hours = QInputDialog::getDouble(
        parent, QStringLiteral("Detection time"),
        QStringLiteral("Detection time in hours (snapped to the nearest sample):"), initial_h,
        min_h, max_h, 2, &ok);
    // On Cancel getDouble still returns a number, so `ok` alone decides.
    if (!ok) return std::nullopt;
    return hours;
}

}  // namespace nivaro::view
