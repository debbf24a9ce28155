// A yes/no question for the user, replaceable so tests can answer it.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace nivaro::view {

// Shows a modal question with the buttons Yes and No (No the default) unless a hook is
// installed; true for Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

// For tests: every question goes to `hook`, which answers it. An empty hook restores the box.
using QuestionHook = std::function<bool(const QString& title, const QString& text)>;
void set_question_hook(QuestionHook hook);

// Shows a modal question with a button for each of `choices` (the last one is the default and
// what Escape answers) unless a hook is installed; the index of the choice.
int ask_choice(QWidget* parent, const QString& title, const QString& text,
               const QStringList& choices);
using ChoiceHook =
    std::function<int(const QString& title, const QString& text, const QStringList& choices)>;
void set_choice_hook(ChoiceHook hook);

}  // namespace nivaro::view
