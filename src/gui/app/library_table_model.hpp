// The Library view's table: one row per dataset of the library, sortable by any column. It
// holds only the ids in table order; a row's figures are read from the library a page at a time
// when the row is first shown, and sorting is the library's ORDER BY, so opening a large library
// reads little.
#pragma once

#include <QAbstractTableModel>

#include <functional>
#include <unordered_map>
#include <vector>

#include "core/library/library.hpp"

namespace nivaro::app {

class LibraryTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The entries of these ids, in any order. May throw.
    using Reader = std::function<std::vector<library::Entry>(const std::vector<std::int64_t>&)>;
    // The ids of the rows shown, in this order. May throw.
    using Orderer = std::function<std::vector<std::int64_t>(const library::ListOrder&)>;

    using QAbstractTableModel::QAbstractTableModel;

    void set_source(Reader read, Orderer order);
    // The lab's limits the Judgement column judges by.
    void set_limits(std::vector<Limit> limits);
    const std::vector<Limit>& limits() const { return limits_; }
    // The column of each row's judgement against the lab's limits.
    static int judgement_column();
    // New rows, already in the order of sort_order().
    void set_ids(std::vector<std::int64_t> ids);
    std::int64_t id(int row) const { return ids_[std::size_t(row)]; }
    // The row's figures, read with its page when not read yet (an empty entry when the library
    // cannot be read).
    const library::Entry& entry(int row) const;
    // The order the table is sorted in, as the library takes it.
    library::ListOrder sort_order() const { return order_of(column_, order_); }
    static library::ListOrder order_of(int column, Qt::SortOrder order);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

  private:
    QString cell(const library::Entry& e, int column) const;
    void read_page_of(int row) const;

    Reader read_;
    Orderer ordered_;
    std::vector<std::int64_t> ids_;
    std::vector<Limit> limits_;
    mutable std::unordered_map<std::int64_t, library::Entry> read_entries_;
    int column_ = 1;  // Start time
    Qt::SortOrder order_ = Qt::AscendingOrder;
};

}  // namespace nivaro::app
