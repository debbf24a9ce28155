/*
 * Lays out change history rows as a five-column table, filled once in the constructor and not
 * refreshed afterwards.
 */
#include "gui/app/history_dialog.hpp"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/model/dataset_edits.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// An empty value gets a visible word, so a first entry reads "(none) → x" rather than starting
// with a bare arrow.
QString shown(const std::string& value) {
    return value.empty() ? QStringLiteral("(none)") : q(label_text(value));
}

}  // namespace

HistoryDialog::HistoryDialog(const QString& title, const std::vector<library::HistoryRow>& rows,
                             QWidget* parent)
    : QDialog(parent), table_(new QTableWidget(int(rows.size()), 5, this)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("history_dialog"));
    table_->setHorizontalHeaderLabels(
        {QStringLiteral("When (UTC)"), QStringLiteral("Who"), QStringLiteral("What"),
         QStringLiteral("Before \u2192 After"), QStringLiteral("Why")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // With 3 rows, i = 0 reads rows[2] and i = 2 reads rows[0]; rows itself stays in its
        // order.
        const library::HistoryRow& r = rows[rows.size() - 1 - i];  // newest first
        // The local offset follows in brackets only when the stamp has one.
        const QString when =
            q(r.stamp.changed_at) + (r.stamp.local_offset.empty()
                                         ? QString()
                                         : QStringLiteral(" (%1)").arg(q(r.stamp.local_offset)));
        const QString cells[] = {when,
                                 q(label_text(r.stamp.changed_by)) + QStringLiteral(" on ") +
                                     q(label_text(r.stamp.computer)),
                                 q(r.key),
                                 shown(r.before) + QStringLiteral(" \u2192 ") + shown(r.after),
                                 q(label_text(r.stamp.reason))};
        // The table takes ownership of each item. The 5 matches the column count given to the
        // table, the header labels and the entries of cells: change them together.
        for (int c = 0; c < 5; ++c) table_->setItem(int(i), c, new QTableWidgetItem(cells[c]));
    }
    // Widths are measured from the contents, so this comes after the rows are filled.
    table_->resizeColumnsToContents();
    table_->horizontalHeader()->setStretchLastSection(true);
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the button box emits rejected and not accepted.
    connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_, 1);
    layout->addWidget(close);
    resize(900, 400);
}

}  // namespace nivaro::app
