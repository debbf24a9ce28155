/*
 * Lets the user override or restore the calibration of the selected dataset and change its label.
 * generate_radio_box builds the dialog from the dataset's header and blocks in exec; the dialog
 * only emits signals, and update_calib or revert_calib, reached through them, store the edit and
 * close it. Edits go through store_edit, and the chart or the printed dataset is refreshed only
 * after that succeeds. The free functions that take the context look up the selected index at
 * their start, and nothing is stored without one.
 */
#include "gui/view/calibration_dialog.hpp"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/model/calibration.hpp"
#include "core/model/dataset_edits.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::view {

namespace {

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// Stores a user key of dataset `index`; false when it is gone.
bool store_edit(const EditContext& ctx, std::size_t index, const UserEdit& edit) {
    // A refused edit returns before edit_made, so the observer and the callers' redraws follow
    // only edits the store has taken.
    if (!ctx.store->apply_edit(index, edit)) return false;
    if (ctx.edit_made) ctx.edit_made(index, edit);
    return true;
}

// Returns the header by value, so callers can go on reading it while the store is being edited;
// empty when the store gives none.
std::optional<Header> header_copy(const EditContext& ctx, std::size_t index) {
    return ctx.store->header(index);
}

}  // namespace

// The two codes are matched as substrings of the choice texts, so a choice has to contain its code
// to be marked or preselected. The child widgets belong to the dialog and are deleted with it.
CalibrationDialog::CalibrationDialog(QWidget* root, const QString& title, const QString& prompt,
                                     const std::vector<std::string>& choices,
                                     std::string_view own_code, std::string_view edit_code,
                                     const QString& no_choice_reason)
    : QDialog(root), choices_(choices) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("top"));
    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // the content decides the size
    if (!prompt.isEmpty()) layout->addWidget(new QLabel(prompt, this), 0, Qt::AlignHCenter);

    auto* group = new QButtonGroup(this);
    int preselected = 0;
    for (std::size_t i = 0; i < choices_.size(); ++i) {
        std::string shown = choices_[i];
        // The mark goes on the shown copy only; choices_ keeps the plain text, which is what
        // submit_pressed hands on.
        if (contains(shown, own_code)) shown += " (Default)";
        // An override wins over the dataset's own code. With choices "c1 x" and "c2 y", own code
        // "c1" and edit code "c2", the first is marked and the second preselected (1); with an
        // empty edit code the first is preselected (0). When several match, the last one wins;
        // when none does, the first stays selected.
        const std::string_view wanted = edit_code.empty() ? own_code : edit_code;
        if (contains(shown, wanted)) preselected = int(i);
        auto* radio = new QRadioButton(q(shown), this);
        group->addButton(radio, int(i));
        // radios_ grows in step with choices_, so a position in one indexes the other; the submit
        // handler depends on it.
        radios_.append(radio);
        layout->addWidget(radio, 0, Qt::AlignLeft);
    }
    // preselected is 0 even when there are no buttons, hence the check before indexing.
    if (!radios_.isEmpty()) radios_[preselected]->setChecked(true);
    if (choices_.empty()) {
        no_choice_label_ =
            new QLabel(no_choice_reason.isEmpty()
                           ? QStringLiteral("No calibration can be chosen for this dataset")
                           : no_choice_reason,
                       this);
        no_choice_label_->setObjectName(QStringLiteral("no_choice_reason"));
        no_choice_label_->setTextFormat(Qt::PlainText);  // it names header values
        layout->addWidget(no_choice_label_, 0, Qt::AlignLeft);
    }

    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    row->addStretch(1);
    row->addSpacing(10);
    default_ = new QPushButton(QStringLiteral("Default"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    submit_ = new QPushButton(QStringLiteral("Submit"), this);
    // QDialog makes its push buttons auto-default, and a focused one would then take Enter over
    // from Submit.
    default_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    submit_->setAutoDefault(false);
    row->addWidget(default_);
    row->addSpacing(10);
    row->addWidget(cancel_);
    row->addSpacing(6);
    row->addWidget(submit_);
    layout->addLayout(row);
    submit_->setEnabled(!choices_.empty());
    // Enter submits, as the label dialog's OK does; without choices nothing is the default.
    submit_->setDefault(!choices_.empty());

    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Submit and Default do not close the dialog themselves; the handlers connected in
    // generate_radio_box do that once the edit is dealt with.
    connect(submit_, &QPushButton::clicked, this, [this] {
        if (choices_.empty()) return;  // nothing to submit: the dialog stays open
        emit submit_pressed(choices_[std::size_t(selection())]);
    });
    connect(default_, &QPushButton::clicked, this, [this] { emit default_pressed(); });
}

// Scans the buttons in order and stops at the checked one. The fallback 0 is not a valid index
// when there are no choices, so test choices_ first, as the submit handler does.
int CalibrationDialog::selection() const {
    for (int i = 0; i < radios_.size(); ++i)
        if (radios_[i]->isChecked()) return i;
    return 0;
}

void generate_radio_box(const EditContext& ctx, const QString& title, const QString& prompt,
                        const std::vector<std::string>& calib_list) {
    const std::optional<std::size_t> index = ctx.selected_index();
    if (!index) return;
    const std::optional<Header> h = header_copy(ctx, *index);
    if (!h) return;
    CalibrationDialog top(ctx.root, title, prompt, calib_list, text_or_empty(*h, key::kCalibration),
                          text_or_empty(*h, key::kCalibrationEdit),
                          q(why_no_calibration_choices(*h)));
    // Top-left corner one third of the way across and down the main window.
    if (ctx.root) {
        // With the main window at x 100 and 900 wide, the dialog's left edge lands at 100 + 900 /
        // 3 = 400.
        const QRect r = ctx.root->frameGeometry();
        top.move(r.x() + ctx.root->width() / 3, r.y() + ctx.root->height() / 3);
    }
    // The handlers hold ctx and top by reference, which works because exec below does not return
    // until the dialog has closed.
    QObject::connect(
        &top, &CalibrationDialog::submit_pressed, &top, [&ctx, &top](const std::string& label) {
            guarded(*ctx.notes, "update_calib", [&] { update_calib(ctx, &top, label); });
        });
    QObject::connect(&top, &CalibrationDialog::default_pressed, &top, [&ctx, &top] {
        guarded(*ctx.notes, "revert_calib", [&] { revert_calib(ctx, &top); });
    });
    top.setWindowModality(Qt::ApplicationModal);
    top.exec();
}

void update_calib(const EditContext& ctx, QDialog* top, const std::string& choice_label) {
    const std::optional<std::size_t> index = ctx.selected_index();
    // Noted before the checks, so the choice is on record even when no dataset is selected.
    ctx.notes->note("Selected:" + choice_label);
    if (!index) return;
    const std::optional<Header> h = header_copy(ctx, *index);
    if (!h) return;
    // revert_calib also closes the dialog, so this branch returns without reaching the accept
    // below.
    if (is_own_calibration(*h, choice_label)) {
        revert_calib(ctx, top);
        return;
    }
    set_calib_used(ctx, choice_label);
    if (top) top->accept();
}

void set_calib_used(const EditContext& ctx, const std::string& choice_label) {
    const std::optional<std::size_t> index = ctx.selected_index();
    if (!index) return;
    const std::optional<Header> h = header_copy(ctx, *index);
    // The edit is built from the label together with this header, so without a header nothing is
    // stored or redrawn.
    if (h && store_edit(ctx, *index, calibration_edit(*h, choice_label))) ctx.plot_chart(*index);
}

void revert_calib(const EditContext& ctx, QDialog* top) {
    const std::optional<std::size_t> index = ctx.selected_index();
    if (index && store_edit(ctx, *index, calibration_revert())) ctx.plot_chart(*index);
    // Accepted also when there was no selection or the store refused the edit.
    if (top) top->accept();
}

void set_label(const EditContext& ctx) {
    // The index is fixed before the input dialog opens, so the answer goes to the dataset whose
    // label was shown in it.
    const std::optional<std::size_t> index = ctx.selected_index();
    if (!index) return;
    const std::optional<Header> h = header_copy(ctx, *index);
    if (!h) return;
    // Tells Cancel from an accepted empty answer, since getText returns an empty string in both
    // cases.
    bool ok = false;
    const QString answer =
        QInputDialog::getText(ctx.root, QStringLiteral("Set label"), QStringLiteral("Label:"),
                              QLineEdit::Normal, q(text_or_empty(*h, key::kLabel)), &ok);
    if (!ok) return;
    // A refused label ends the action after the warning; the user has to start again to enter
    // another.
    if (const std::string why = label_refusal(answer.toStdString()); !why.empty()) {
        show_warning(ctx.root, QStringLiteral("Set label"), QString::fromStdString(why));
        return;
    }
    // label_edit may give no edit for the answer; the stored label then stays as it is and nothing
    // is printed again.
    const std::optional<UserEdit> edit = label_edit(answer.toStdString());
    if (edit && store_edit(ctx, *index, *edit)) ctx.print_dataset(*index);
}

}  // namespace nivaro::view
