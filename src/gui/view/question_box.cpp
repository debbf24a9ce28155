/*
 * Asks the user modal questions, either yes/no or one of several choices. Each kind has its own
 * hook, and an installed hook answers in place of the box, so nothing is shown and parent goes
 * unused.
 */
#include "gui/view/question_box.hpp"

#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace nivaro::view {

namespace {
QuestionHook& hook() {
    static QuestionHook h;
    return h;
}
ChoiceHook& choice_hook() {
    static ChoiceHook h;
    return h;
}
}  // namespace

void set_choice_hook(ChoiceHook h) {
    choice_hook() = std::move(h);
}

int ask_choice(QWidget* parent, const QString& title, const QString& text,
               const QStringList& choices) {
    if (choice_hook()) return choice_hook()(title, text, choices);
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    std::vector<QPushButton*> buttons;
    for (const QString& c : choices) buttons.push_back(box.addButton(c, QMessageBox::ActionRole));
    // choices must not be empty, since back() needs a button. Escape is tied to the last button
    // explicitly: with three choices it returns 2.
    box.setDefaultButton(buttons.back());
    box.setEscapeButton(buttons.back());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    return static_cast<int>(choices.size()) - 1;
}

void set_question_hook(QuestionHook h) {
    hook() = std::move(h);
}

bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) {
    if (hook()) return hook()(title, text);
    // Closing the box without an answer counts as No, because only Yes compares equal.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace nivaro::view
