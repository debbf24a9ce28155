/*
 * Shows the library's limits in a table with a form below it, and writes the form's limit back or
 * removes the selected one. reload() copies the limits into limits_ and fills the table in the
 * same order, so a row number is also an index into limits_. Selecting a row copies that limit
 * into the form, and saving builds a new Limit from the fields alone. Both ways of changing the
 * library need a reason if it asks for one, and end by reloading the table.
 */
#include "gui/app/limits_dialog.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "core/model/limit_checks.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// "action level 5, limit 10" of one count; empty when it has neither.
QString levels_text(const CountLevels& levels) {
    QStringList parts;
    if (levels.action) parts << "action level " + q(level_text(*levels.action));
    if (levels.limit) parts << "limit " + q(level_text(*levels.limit));
    return parts.join(QStringLiteral(", "));
}

QString capitalised(std::string_view text) {
    QString s = q(std::string(text));
    // An empty string has no first character to change, hence the check.
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

}  // namespace

LimitsDialog::LimitsDialog(library::Library& library, QWidget* parent)
    : QDialog(parent),
      library_(library),
      table_(new QTableWidget(this)),
      name_(new QLineEdit(this)),
      type_(new QComboBox(this)),
      labels_(new QLineEdit(this)),
      reason_(new QLineEdit(this)),
      problem_(new QLabel(this)),
      remove_(new QPushButton(QStringLiteral("Remove"), this)) {
    setWindowTitle(QStringLiteral("Limits"));
    setObjectName(QStringLiteral("limits_dialog"));
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Type"), QStringLiteral("Labels")};
    // One column per count kind follows the three fixed ones; reload() fills its cells in this
    // same order.
    for (CountKind kind : kCountKinds) headers << capitalised(count_kind_name(kind));
    table_->setColumnCount(int(headers.size()));
    table_->setHorizontalHeaderLabels(headers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    for (const std::string& type : limit_types()) type_->addItem(q(type));
    labels_->setPlaceholderText(QStringLiteral("Every label"));
    reason_->setPlaceholderText(library_.ask_for_reason() ? QStringLiteral("Needed")
                                                          : QStringLiteral("Optional"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name"), name_);
    form->addRow(QStringLiteral("Measurement type"), type_);
    form->addRow(QStringLiteral("Labels starting with"), labels_);
    auto* levels = new QGridLayout;
    levels->addWidget(new QLabel(QStringLiteral("Action level"), this), 0, 1);
    levels->addWidget(new QLabel(QStringLiteral("Limit"), this), 0, 2);
    int row = 1;
    for (CountKind kind : kCountKinds) {
        auto* action = new QLineEdit(this);
        auto* limit = new QLineEdit(this);
        for (QLineEdit* field : {action, limit}) field->setPlaceholderText(QStringLiteral("none"));
        // Stored by the enum's value, while the grid row follows the loop, so action_field() and
        // limit_field() find the right field whatever the order of kCountKinds. The arrays have
        // three places, so the value of a kind must stay within 0 to 2.
        action_[static_cast<int>(kind)] = action;
        limit_[static_cast<int>(kind)] = limit;
        levels->addWidget(
            new QLabel(capitalised(count_kind_name(kind)) + QStringLiteral(" per 100 mL"), this),
            row, 0);
        levels->addWidget(action, row, 1);
        levels->addWidget(limit, row, 2);
        ++row;
    }
    form->addRow(levels);
    form->addRow(QStringLiteral("Reason"), reason_);
    problem_->setObjectName(QStringLiteral("limits_problem"));
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    problem_->setWordWrap(true);

    auto* new_button = new QPushButton(QStringLiteral("New"), this);
    auto* save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("save_limit"));
    auto* actions = new QHBoxLayout;
    actions->addWidget(new_button);
    actions->addWidget(save);
    actions->addWidget(remove_);
    actions->addStretch(1);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addLayout(actions);
    layout->addWidget(close);
    resize(760, 560);

    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] { show_selected(); });
    connect(new_button, &QPushButton::clicked, this, [this] { new_limit(); });
    connect(save, &QPushButton::clicked, this, [this] { save_form(); });
    connect(remove_, &QPushButton::clicked, this, [this] { remove_selected(); });
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    reload();
}

// A failed read shows its message and leaves the table empty, so no row stands for a limit that
// could not be read.
void LimitsDialog::reload() {
    try {
        limits_ = library_.limits();
    } catch (const std::exception& e) {
        show_problem(q(e.what()));
        limits_.clear();
    }
    // The table's signals stay blocked until the function returns, so show_selected() does not run
    // while rows are replaced and what the form holds is left alone. That is also why Remove is
    // disabled by hand at the end.
    const QSignalBlocker block(table_);
    table_->setRowCount(int(limits_.size()));
    for (int r = 0; r < int(limits_.size()); ++r) {
        const Limit& l = limits_[std::size_t(r)];
        QStringList cells{q(l.name), q(l.type), q(l.label_prefix)};
        for (CountKind kind : kCountKinds) cells << levels_text(l.of(kind));
        for (int c = 0; c < cells.size(); ++c)
            table_->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    table_->resizeColumnsToContents();
    remove_->setEnabled(false);
}

// Runs on each change of the selection, including its clearing, which disables Remove and leaves
// the form as it is. Rows must keep the order of limits_: sorting the table would show, and
// remove, the wrong limit.
void LimitsDialog::show_selected() {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    remove_->setEnabled(!items.isEmpty());
    if (items.isEmpty()) return;
    // Selection is by single whole rows, so the first item's row is the row of them all.
    const Limit& l = limits_.at(std::size_t(items.front()->row()));
    name_->setText(q(l.name));
    type_->setCurrentText(q(l.type));
    labels_->setText(q(l.label_prefix));
    for (CountKind kind : kCountKinds) {
        const CountLevels& levels = l.of(kind);
        action_field(kind)->setText(levels.action ? q(level_text(*levels.action)) : QString());
        limit_field(kind)->setText(levels.limit ? q(level_text(*levels.limit)) : QString());
    }
    problem_->clear();
}

void LimitsDialog::new_limit() {
    // Clearing the selection comes through show_selected(), which disables Remove. The type and
    // the reason keep their values.
    table_->clearSelection();
    for (QLineEdit* field : {name_, labels_}) field->clear();
    for (CountKind kind : kCountKinds) {
        action_field(kind)->clear();
        limit_field(kind)->clear();
    }
    problem_->clear();
    name_->setFocus();
}

void LimitsDialog::show_problem(const QString& text) {
    problem_->setText(text);
}

// Checks run in steps, each level field first, then the limit as a whole, then the reason, and the
// first failure ends the save. The fields keep what was typed, so it can be corrected and saved
// again.
bool LimitsDialog::save_form() {
    Limit limit;
    limit.name = name_->text().trimmed().toStdString();
    limit.type = type_->currentText().toStdString();
    // Unlike the name, the prefix is not trimmed: spaces typed here are part of it.
    limit.label_prefix = labels_->text().toStdString();
    for (CountKind kind : kCountKinds) {
        // Each field is paired with the member it fills, so one loop serves both levels. A 5
        // parsed from the action field goes to limit.of(kind).action, and a 10 from the other to
        // limit.of(kind).limit.
        const std::pair<QLineEdit*, std::optional<double> CountLevels::*> fields[] = {
            {action_field(kind), &CountLevels::action}, {limit_field(kind), &CountLevels::limit}};
        for (const auto& [field, level] : fields) {
            const QString text = field->text().trimmed();
            // An empty field leaves the level unset, which means no such level and not a level of
            // zero.
            if (text.isEmpty()) continue;
            const std::optional<double> value = parse_level(text.toStdString());
            if (!value) {
                show_problem(capitalised(count_kind_name(kind)) +
                             (level == &CountLevels::action ? QStringLiteral(" action level ")
                                                            : QStringLiteral(" limit ")) +
                             q(std::string(kLevelRule)));
                field->setFocus();
                return false;
            }
            limit.of(kind).*level = value;
        }
    }
    // An empty text means that the limit as a whole has no problem.
    if (const std::string problem = limit_problem(limit); !problem.empty()) {
        show_problem(capitalised(problem));
        return false;
    }
    const std::string reason = reason_->text().trimmed().toStdString();
    try {
        // Asked again at each save instead of relying on the placeholder set when the dialog
        // opened. Inside the try, an exception from this call also ends as a message under the
        // form.
        if (reason.empty() && library_.ask_for_reason()) {
            show_problem(QStringLiteral("This library asks for a reason with every change."));
            reason_->setFocus();
            return false;
        }
        library_.set_limit(limit, library::stamp_now(reason));
    } catch (const std::exception& e) {
        show_problem(QStringLiteral("The library did not take the limit: ") + q(e.what()));
        return false;
    }
    changed_ = true;
    // Cleared before reload(), so that a message from a failed read stays visible.
    problem_->clear();
    // The reason belongs to one change and must be typed anew for the next; the other fields stay
    // for further edits.
    reason_->clear();
    reload();
    return true;
}

// Goes by the selected row and not by the name field, so editing the name after selecting does not
// alter which limit is removed.
bool LimitsDialog::remove_selected() {
    const QList<QTableWidgetItem*> items = table_->selectedItems();
    if (items.isEmpty()) return false;
    // A copy of the name, since reload() replaces the contents of limits_.
    const std::string name = limits_.at(std::size_t(items.front()->row())).name;
    const std::string reason = reason_->text().trimmed().toStdString();
    bool removed = false;
    try {
        if (reason.empty() && library_.ask_for_reason()) {
            show_problem(QStringLiteral("This library asks for a reason with every change."));
            reason_->setFocus();
            return false;
        }
        removed = library_.remove_limit(name, library::stamp_now(reason));
    } catch (const std::exception& e) {
        show_problem(QStringLiteral("The library did not remove the limit: ") + q(e.what()));
        return false;
    }
    // Keeps an earlier true: after one saved change, a removal that finds nothing still leaves
    // changed() true.
    changed_ = changed_ || removed;
    reason_->clear();
    // Also reached when the library had no limit of that name, so a row that is out of date goes
    // from the table.
    reload();
    // Empties the form, which may still hold the removed limit, so that Save does not put it back.
    new_limit();
    return removed;
}

}  // namespace nivaro::app
