#include "gui/app/library_table_model.hpp"

#include <algorithm>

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

void LibraryTableModel::sort(int column, Qt::SortOrder order) {
    beginResetModel();
    auto key = [&](const library::Entry& e) -> std::string {
        switch (column) {
            case kStart:
                return e.start_key.empty() ? e.start_time : e.start_key;
            case kSerial:
                return e.serial;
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
            case kMarks:
                return e.edited ? "1" : "0";
            case kSource:
                return e.source_file;
            default:
                return {};
        }
    };
    std::stable_sort(entries_.begin(), entries_.end(), [&](const auto& a, const auto& b) {
        if (column == kCounts) {
            const bool less = a.count_value < b.count_value;
            return order == Qt::AscendingOrder ? less : b.count_value < a.count_value;
        }
        return order == Qt::AscendingOrder ? key(a) < key(b) : key(b) < key(a);
    });
    endResetModel();
}

}  // namespace nivaro::app
