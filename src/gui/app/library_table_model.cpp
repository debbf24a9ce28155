#include "gui/app/library_table_model.hpp"

#include <algorithm>
#include <cmath>

#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

enum Column {
    kSerial,
    kStart,
    kLabel,
    kType,
    kCalibration,
    kFluoDetection,
    kAbsDetection,
    kCounts,
    kMarks,
    kSource,
    kColumns
};

const char* const kHeaders[kColumns] = {
    "Instrument",       "Start time",     "Label",  "Type",  "Calibration",
    "Fluorescence (h)", "Absorbance (h)", "Counts", "Marks", "Source"};

QString counts_of(const library::Entry& e) {
    QStringList parts;
    for (const std::string* c : {&e.ecoli_count, &e.tc_count, &e.entero_count})
        if (!c->empty()) parts << q(*c);
    return parts.join(QStringLiteral(" / "));
}

}  // namespace

void LibraryTableModel::set_entries(std::vector<library::Entry> entries) {
    beginResetModel();
    entries_ = std::move(entries);
    endResetModel();
}

int LibraryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(entries_.size());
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
        case kMarks:
            return e.edited ? QStringLiteral("edited") : QString();
        case kSource:
            return q(e.source_file).section(QLatin1Char('/'), -1) +
                   (e.downloaded_at.empty() ? QString() : " (" + q(e.downloaded_at) + ")");
    }
    return {};
}

QVariant LibraryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(entries_.size())) return {};
    const library::Entry& e = entries_[std::size_t(index.row())];
    if (role == Qt::DisplayRole) return cell(e, index.column());
    if (role == Qt::ToolTipRole && index.column() == kSource) return q(e.source_file);
    return {};
}

QVariant LibraryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section >= kColumns) return {};
    return QString::fromLatin1(kHeaders[section]);
}

namespace {

// The text a column sorts by; a reference, so that sorting 100,000 rows copies no strings.
const std::string& sort_text(const library::Entry& e, int column) {
    static const std::string none;
    switch (column) {
        case kSerial:
            return e.serial;
        case kStart:
            return e.start_key.empty() ? e.start_time : e.start_key;
        case kLabel:
            return e.label;
        case kType:
            return e.type;
        case kCalibration:
            return e.calibration;
        case kFluoDetection:
            return e.fluo_detection;
        case kAbsDetection:
            return e.abs_detection;
        case kSource:
            return e.source_file;
        default:
            return none;
    }
}

// Rows without a count (NaN) sort after every count, so the order stays a strict weak one.
int compare_counts(double a, double b) {
    const bool na = std::isnan(a), nb = std::isnan(b);
    if (na || nb) return int(na) - int(nb);
    return a < b ? -1 : b < a ? 1 : 0;
}

// Ascending: the column, then the library's own order (start, instrument, id).
int compare(const library::Entry& a, const library::Entry& b, int column) {
    int c = 0;
    if (column == kCounts)
        c = compare_counts(a.count_value, b.count_value);
    else if (column == kMarks)
        c = int(a.edited) - int(b.edited);
    else
        c = sort_text(a, column).compare(sort_text(b, column));
    if (c == 0 && column != kStart) c = sort_text(a, kStart).compare(sort_text(b, kStart));
    if (c == 0 && column != kSerial) c = a.serial.compare(b.serial);
    if (c == 0) c = a.id < b.id ? -1 : b.id < a.id ? 1 : 0;
    return c;
}

}  // namespace

void LibraryTableModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= kColumns) return;
    const auto before = [&](const library::Entry& a, const library::Entry& b) {
        const int c = compare(a, b, column);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    };
    // The library lists by start already: the first load needs no sort.
    if (std::is_sorted(entries_.begin(), entries_.end(), before)) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> order_of(entries_.size());
    for (std::size_t i = 0; i < order_of.size(); ++i) order_of[i] = int(i);
    std::sort(order_of.begin(), order_of.end(), [&](int a, int b) {
        return before(entries_[std::size_t(a)], entries_[std::size_t(b)]);
    });
    std::vector<library::Entry> sorted;
    sorted.reserve(entries_.size());
    std::vector<int> row_of(entries_.size());
    for (std::size_t i = 0; i < order_of.size(); ++i) {
        sorted.push_back(std::move(entries_[std::size_t(order_of[i])]));
        row_of[std::size_t(order_of[i])] = int(i);
    }
    entries_ = std::move(sorted);
    // The selection and the current row follow their datasets.
    const QModelIndexList old = persistentIndexList();
    QModelIndexList now;
    now.reserve(old.size());
    for (const QModelIndex& i : old) now << index(row_of[std::size_t(i.row())], i.column());
    changePersistentIndexList(old, now);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace nivaro::app
