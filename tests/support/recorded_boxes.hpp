// Message boxes recorded instead of shown.
#pragma once

#include <QString>

#include <vector>

#include "gui/view/message_boxes.hpp"

namespace nivaro::testing {

struct Box {
    view::BoxKind kind;
    QString title;
    QString text;
};

// From now on every message box goes into `into` instead of on the screen; undo it with
// view::set_message_box_hook({}) before `into` goes.
inline void record_boxes(std::vector<Box>& into) {
    view::set_message_box_hook(
        [&into](view::BoxKind kind, const QString& title, const QString& text) {
            into.push_back({kind, title, text});
        });
}

}  // namespace nivaro::testing
