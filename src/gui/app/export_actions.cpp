/*
 * Keeps one enabled flag and passes it on to the registered buttons and actions, when they join
 * and at each set_enabled.
 */
#include "gui/app/export_actions.hpp"

#include <QAction>
#include <QPushButton>

namespace nivaro::app {

void ExportActions::add(QPushButton* button) {
    button->setEnabled(enabled_);
    buttons_.emplace_back(button);
}

void ExportActions::add(QAction* action) {
    action->setEnabled(enabled_);
    actions_.emplace_back(action);
}

void ExportActions::set_enabled(bool enabled) {
    enabled_ = enabled;
    // A QPointer turns null once its widget is destroyed, hence the test.
    for (const QPointer<QPushButton>& b : buttons_)
        if (b) b->setEnabled(enabled);
    for (const QPointer<QAction>& a : actions_)
        if (a) a->setEnabled(enabled);
}

}  // namespace nivaro::app
