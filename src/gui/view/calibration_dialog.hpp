// The edits a user makes to the selected dataset from the summary pane's Edit buttons: another
// calibration (the calibration dialog) and a free-text label.
#pragma once

#include <QDialog>
#include <QList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/model/notes.hpp"

class QLabel;
class QPushButton;
class QRadioButton;

namespace nivaro::view {

// What the edits need from the window.
struct EditContext {
    QWidget* root = nullptr;
    DatasetStore* store = nullptr;
    Notes* notes = nullptr;
    std::function<std::optional<std::size_t>()> selected_index;
    std::function<void(std::size_t index)> plot_chart;
    std::function<void(std::size_t index)> print_dataset;
    // Told after each edit stored (the window keeps it in the library); may be empty.
    std::function<void(std::size_t index, const UserEdit& edit)> edit_made;
};

// The modal "choose a calibration" window: a prompt, one radio button per choice (the
// dataset's own calibration marked " (Default)"), and the buttons Default, Cancel and Submit.
// Submit is the default button (Enter submits); Cancel and Esc close it changing nothing.
// Without choices it says why (`no_choice_reason`, or a general text when that is empty) and
// Submit is disabled.
class CalibrationDialog : public QDialog {
    Q_OBJECT
  public:
    CalibrationDialog(QWidget* root, const QString& title, const QString& prompt,
                      const std::vector<std::string>& choices, std::string_view own_code,
                      std::string_view edit_code, const QString& no_choice_reason = {});

    const std::vector<std::string>& choices() const { return choices_; }
    // Position of the checked choice (0 when there is none).
    int selection() const;
    QList<QRadioButton*> radio_buttons() const { return radios_; }
    QPushButton* submit_button() const { return submit_; }
    QPushButton* default_button() const { return default_; }
    QPushButton* cancel_button() const { return cancel_; }
    // The line that says why there is nothing to choose (null when there are choices).
    QLabel* no_choice_label() const { return no_choice_label_; }

  signals:
    void submit_pressed(const std::string& choice_label);  // not emitted without choices
    void default_pressed();

  private:
    std::vector<std::string> choices_;
    QList<QRadioButton*> radios_;
    QPushButton* submit_;
    QPushButton* default_;
    QPushButton* cancel_;
    QLabel* no_choice_label_ = nullptr;
};

// Opens the calibration dialog for the selected dataset and returns when it has closed.
void generate_radio_box(const EditContext& ctx, const QString& title, const QString& prompt,
                        const std::vector<std::string>& calib_list);
// Submit: "Selected:<label>" on the console; the dataset's own calibration removes the override,
// another one becomes the override. Closes `top` afterwards.
void update_calib(const EditContext& ctx, QDialog* top, const std::string& choice_label);
// Stores the code of `choice_label` as the selected dataset's "Calibration Edit" and redraws.
void set_calib_used(const EditContext& ctx, const std::string& choice_label);
// Removes the override of the selected dataset, redraws, then closes `top` (when given).
void revert_calib(const EditContext& ctx, QDialog* top);

// Asks for a new label of the selected dataset; a non-empty answer is stored and the panes
// are refreshed.
void set_label(const EditContext& ctx);

}  // namespace nivaro::view
