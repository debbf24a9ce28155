// Information and error boxes for the user, replaceable so tests can record them.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace nivaro::view {

enum class BoxKind { Info, Warning, Error };

// Shows a modal box (QMessageBox::information / warning / critical) unless a hook is
// installed.
void show_info(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_error(QWidget* parent, const QString& title, const QString& text);

// For tests: every box goes to `hook` instead of the screen. An empty hook restores the boxes.
using MessageBoxHook = std::function<void(BoxKind kind, const QString& title, const QString& text)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace nivaro::view
