// Library → Limits…: the lab's limits listed, added, changed and removed. The checks are those
// of `nivaro-cli library limits set` (limit_checks.hpp); each change is saved at once and is a
// row of the library's history.
#pragma once

#include <QDialog>

#include <array>
#include <vector>

#include "core/library/library.hpp"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace nivaro::app {

class LimitsDialog : public QDialog {
    Q_OBJECT
  public:
    LimitsDialog(library::Library& library, QWidget* parent = nullptr);

    // Saves the limit the form holds (replacing the one of its name). False, with the reason
    // shown under the form, when a check refuses it or the library cannot take it.
    bool save_form();
    // Removes the selected limit. False when none is selected or the library has none of its
    // name.
    bool remove_selected();
    // Empties the form for a new limit.
    void new_limit();
    // Whether a change was saved since the dialog opened.
    bool changed() const { return changed_; }

    QTableWidget* table() const { return table_; }
    QLineEdit* name_field() const { return name_; }
    QComboBox* type_field() const { return type_; }
    QLineEdit* labels_field() const { return labels_; }
    // The level fields by CountKind: the limit, and the action level.
    QLineEdit* limit_field(CountKind kind) const { return limit_[static_cast<int>(kind)]; }
    QLineEdit* action_field(CountKind kind) const { return action_[static_cast<int>(kind)]; }
    QLineEdit* reason_field() const { return reason_; }
    QLabel* problem() const { return problem_; }

  private:
    void reload();
    void show_selected();
    void show_problem(const QString& text);

    library::Library& library_;
    std::vector<Limit> limits_;
    QTableWidget* table_;
    QLineEdit* name_;
    QComboBox* type_;
    QLineEdit* labels_;
    std::array<QLineEdit*, 3> limit_{};
    std::array<QLineEdit*, 3> action_{};
    QLineEdit* reason_;
    QLabel* problem_;
    QPushButton* remove_;
    bool changed_ = false;
};

}  // namespace nivaro::app
