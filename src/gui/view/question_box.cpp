#include "gui/view/question_box.hpp"

#include <QMessageBox>

namespace nivaro::view {

namespace {
QuestionHook& hook() {
    static QuestionHook h;
    return h;
}
}  // namespace

void set_question_hook(QuestionHook h) {
    hook() = std::move(h);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(title, text);
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace nivaro::view
