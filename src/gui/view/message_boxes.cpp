/*
 * Shows modal boxes for information, warnings and errors. The three public functions differ only
 * in the kind they pass to show_box, which hands the message to an installed hook or else builds a
 * box with make_message_box and runs it. The hook is the only state kept between calls.
 */
#include "gui/view/message_boxes.hpp"

namespace nivaro::view {

namespace {
MessageBoxHook& hook() {
    static MessageBoxHook h;
    return h;
}

// With a hook installed no widget is created and parent goes unused; otherwise exec() blocks until
// the user closes the box, which is destroyed on return.
void show_box(BoxKind kind, QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(kind, title, text);
    const std::unique_ptr<QMessageBox> box = make_message_box(kind, parent, title, text);
    box->exec();
}
}  // namespace

void set_message_box_hook(MessageBoxHook h) {
    hook() = std::move(h);
}

std::unique_ptr<QMessageBox> make_message_box(BoxKind kind, QWidget* parent, const QString& title,
                                              const QString& text) {
    const QMessageBox::Icon icon = kind == BoxKind::Info      ? QMessageBox::Information
                                   : kind == BoxKind::Warning ? QMessageBox::Warning
                                                              : QMessageBox::Critical;
    // The text stays empty here and is set once the format is plain.
    auto box = std::make_unique<QMessageBox>(icon, title, QString(), QMessageBox::Ok, parent);
    // File names and header values are shown as they are, never read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    return box;
}

void show_info(QWidget* parent, const QString& title, const QString& text) {
    show_box(BoxKind::Info, parent, title, text);
}

void show_warning(QWidget* parent, const QString& title, const QString& text) {
    show_box(BoxKind::Warning, parent, title, text);
}

void show_error(QWidget* parent, const QString& title, const QString& text) {
    show_box(BoxKind::Error, parent, title, text);
}

}  // namespace nivaro::view
