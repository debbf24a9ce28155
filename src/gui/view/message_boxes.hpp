// Information and error boxes for the user, replaceable so tests can record them.
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace nivaro::view {

enum class BoxKind { Info, Warning, Error };

// The box show_info, show_warning and show_error open: its text is plain text (a file name such
// as "<b>x</b>.txt" shows as it is).
std::unique_ptr<QMessageBox> make_message_box(BoxKind kind, QWidget* parent, const QString& title,
                                              const QString& text);

// Shows a modal box (information, warning or error) unless a hook is installed.
void show_info(QWidget* parent, const QString& title, const QString& text);
void show_warning(QWidget* parent, const QString& title, const QString& text);
void show_error(QWidget* parent, const QString& title, const QString& text);

// For tests: every box goes to `hook` instead of the screen. An empty hook restores the boxes.
using MessageBoxHook = std::function<void(BoxKind kind, const QString& title, const QString& text)>;
void set_message_box_hook(MessageBoxHook hook);

}  // namespace nivaro::view
