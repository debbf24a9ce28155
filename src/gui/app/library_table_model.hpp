// The Library view's table: one row per dataset of the library, sortable by any column.
#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "core/library/library.hpp"

namespace nivaro::app {

class LibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;

    void set_entries(std::vector<library::Entry> entries);
    const library::Entry& entry(int row) const { return entries_[std::size_t(row)]; }
    const std::vector<library::Entry>& entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    QString cell(const library::Entry& e, int column) const;
    std::vector<library::Entry> entries_;
};

}  // namespace nivaro::app
