/*
 * Shows the lab library as a table that knows its rows by id. Painting asks data(), which gets the
 * row's entry through entry(); a miss there reads the page around the row with the reader callback
 * and keeps it by id. Sorting asks the orderer callback for the ids in the new order and leaves
 * the entries read in place, while set_ids() drops them. Judgements are not kept: they are worked
 * out from the current limits whenever a cell is asked for.
 */
#include "gui/app/library_table_model.hpp"

#include <QBrush>
#include <QColor>

#include <algorithm>

#include "core/library/entry_judgement.hpp"

#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// kHeaders, the sort columns in order_of() and the sample texts for the widths in the window
// follow this order, so a column added or moved here has to change there too.
enum Column {
    kSerial,
    kStart,
    kLabel,
    kType,
    kCalibration,
    kFluoDetection,
    kAbsDetection,
    kCounts,
    kJudgement,
    kMarks,
    kSource,
    kColumns
};

const char* const kHeaders[kColumns] = {
    "Instrument",     "Start time", "Label",     "Type",  "Calibration", "Fluorescence (h)",
    "Absorbance (h)", "Counts",     "Judgement", "Marks", "Source"};

// Empty counts leave no gap: "12", "" and "3" read "12 / 3".
QString counts_of(const library::Entry& e) {
    QStringList parts;
    for (const std::string* c : {&e.ecoli_count, &e.tc_count, &e.entero_count})
        if (!c->empty()) parts << q(*c);
    return parts.join(QStringLiteral(" / "));
}

// Rows read at once when one of them is first shown: a screenful and more.
constexpr int kPage = 256;

}  // namespace

// Without a reader the rows show blank, and without an orderer sort() just notes the order.
void LibraryTableModel::set_source(Reader read, Orderer order) {
    read_ = std::move(read);
    ordered_ = std::move(order);
}

// Judgements are not stored, so a repaint of their column is enough. With no rows there is no
// valid index to name.
void LibraryTableModel::set_limits(std::vector<Limit> limits) {
    limits_ = std::move(limits);
    if (!ids_.empty()) emit dataChanged(index(0, kJudgement), index(rowCount() - 1, kJudgement));
}

int LibraryTableModel::judgement_column() {
    return kJudgement;
}

// Dropping the entries makes datasets changed since then be read anew.
void LibraryTableModel::set_ids(std::vector<std::int64_t> ids) {
    beginResetModel();
    ids_ = std::move(ids);
    read_entries_.clear();
    endResetModel();
}

// The reference outlives the reading of other pages, since unordered_map does not move its
// elements, but not the next set_ids().
const library::Entry& LibraryTableModel::entry(int row) const {
    const std::int64_t id = ids_.at(std::size_t(row));
    auto it = read_entries_.find(id);
    if (it == read_entries_.end()) {
        read_page_of(row);
        // This finds the id even after a failed read, because read_page_of() leaves at least a
        // blank entry for each id of the page.
        it = read_entries_.find(id);
    }
    return it->second;
}

void LibraryTableModel::read_page_of(int row) const {
    // Integer division rounds down to the start of the page: row 300 gives 256, and with 400 rows
    // the page ends at 400 instead of 512.
    const std::size_t first = std::size_t(row / kPage * kPage);
    const std::size_t end = std::min(ids_.size(), first + kPage);
    std::vector<std::int64_t> missing;
    // After a sort a page can mix rows read before with new ones; the library is asked for the new
    // ones alone.
    for (std::size_t i = first; i < end; ++i)
        if (!read_entries_.count(ids_[i])) missing.push_back(ids_[i]);
    try {
        if (read_)
            for (library::Entry& e : read_(missing)) read_entries_[e.id] = std::move(e);
    } catch (const std::exception&) {
        // The rows stay blank; the window reports the library's state on its next read.
    }
    // A row the library no longer gives shows blank rather than being asked for at every paint.
    for (std::int64_t id : missing) read_entries_.try_emplace(id).first->second.id = id;
}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(ids_.size());
}

int LibraryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QString LibraryTableModel::cell(const library::Entry& e, int column) const {
    switch (column) {
        case kSerial:
            return q(e.serial);
        case kStart:
            return q(e.start_time);
        case kLabel:
            return q(e.label);
        case kType:
            return q(e.type);
        case kCalibration:
            return q(e.calibration);
        case kFluoDetection:
            return q(e.fluo_detection);
        case kAbsDetection:
            return q(e.abs_detection);
        case kCounts:
            return counts_of(e);
        case kJudgement: {
            // Empty when no limit applies to the dataset.
            const DatasetJudgement judged = library::judge_entry(e, limits_);
            return judged.limit ? q(std::string(judgement_name(judged.worst))) : QString();
        }
        case kMarks:
            return e.edited ? QStringLiteral("edited") : QString();
        case kSource:
            // "/data/run7.bin" shows as "run7.bin", with the download time in brackets when there
            // is one; the tooltip has the whole path.
            return q(e.source_file).section(QLatin1Char('/'), -1) +
                   (e.downloaded_at.empty() ? QString() : " (" + q(e.downloaded_at) + ")");
    }
    return {};
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(ids_.size())) return {};
    const bool judgement = index.column() == kJudgement;
    // Other roles are turned away before entry(), so that a question about a font or an alignment
    // does not read the library.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole &&
        !(judgement && role == Qt::ForegroundRole))
        return {};
    const library::Entry& e = entry(index.row());
    if (role == Qt::DisplayRole) return cell(e, index.column());
    if (role == Qt::ToolTipRole && index.column() == kSource) return q(e.source_file);
    if (judgement) {
        // The tooltip names the limit and the level reached, as the result box does.
        const DatasetJudgement judged = library::judge_entry(e, limits_);
        if (role == Qt::ToolTipRole) return q(judgement_text(judged));
        // This relies on the Judgement values rising from Within: each level above it is red.
        if (judged.worst > Judgement::Within) return QBrush(QColor(176, 0, 32));
    }
    return {};
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= kColumns) return {};
    return QString::fromLatin1(kHeaders[section]);
}

// A column out of range leaves the default column of ListOrder.
library::ListOrder LibraryTableModel::order_of(int column, Qt::SortOrder order) {
    using library::SortColumn;
    static constexpr SortColumn kSortColumns[kColumns] = {
        SortColumn::Serial, SortColumn::Start, SortColumn::Label, SortColumn::Type,
        SortColumn::Calibration, SortColumn::FluoDetection, SortColumn::AbsDetection,
        SortColumn::Count,
        // The judgement is not the library's to sort by: the counts it is made of order it.
        SortColumn::Count, SortColumn::Edited, SortColumn::Source};
    library::ListOrder o;
    if (column >= 0 && column < kColumns) o.column = kSortColumns[column];
    o.descending = order == Qt::DescendingOrder;
    return o;
}

void LibraryTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    // Kept even while there are no rows, as sort_order() gives it to whoever reads the next ids.
    column_ = column;
    order_ = order;
    if (!ordered_ || ids_.empty()) return;
    std::vector<std::int64_t> now;
    try {
        now = ordered_(sort_order());
    } catch (const std::exception&) {
        return;  // the rows stay as they are
    }
    if (now == ids_) return;
    std::unordered_map<std::int64_t, int> row_of;
    row_of.reserve(now.size());
    // With rows 5, 7, 9 and the new order 9, 5, 7, id 7 goes from row 1 to row 2.
    for (std::size_t i = 0; i < now.size(); ++i) row_of.emplace(now[i], int(i));
    const bool same_rows = now.size() == ids_.size() &&
                           std::all_of(ids_.begin(), ids_.end(),
                                       [&](std::int64_t id) { return row_of.count(id) != 0; });
    if (!same_rows) {  // the library changed since the rows were read: show it as it is now
        set_ids(std::move(now));
        return;
    }
    // This has to come before the list of persistent indexes is taken: on this signal the
    // selection model turns its selection into such indexes.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The selection and the current row follow their datasets.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    // The rows in `old` are rows of the old order, so ids_ may be replaced only after this loop.
    for (const QModelIndex& i : old) moved << index(row_of[ids_[std::size_t(i.row())]], i.column());
    ids_ = std::move(now);
    changePersistentIndexList(old, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace nivaro::app
