#include "gui/view/message_boxes.hpp"

#include <QMessageBox>

namespace nivaro::view {

namespace {
MessageBoxHook& hook() {
    static MessageBoxHook h;
    return h;
}
}  // namespace

void set_message_box_hook(MessageBoxHook h) {
    hook() = std::move(h);
}

void show_info(QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(BoxKind::Info, title, text);
    QMessageBox::information(parent, title, text);
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(BoxKind::Warning, title, text);
    QMessageBox::warning(parent, title, text);
}

void show_error(QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(BoxKind::Error, title, text);
    QMessageBox::critical(parent, title, text);
}

}  // namespace nivaro::view
