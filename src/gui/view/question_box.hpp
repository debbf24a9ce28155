// A yes/no question for the user, replaceable so tests can answer it.
#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace nivaro::view {

// Shows a modal question with the buttons Yes and No (No the default) unless a hook is
// installed; true for Yes.
bool ask_yes_no(QWidget* parent, const QString& title, const QString& text);

// For tests: every question goes to `hook`, which answers it. An empty hook restores the box.
using QuestionHook = std::function<bool(const QString& title, const QString& text)>;
void set_question_hook(QuestionHook hook);

}  // namespace nivaro::view
