// The Library view: every dataset of the library in a table, filtered by text, dates and
// type, sortable; the selection opens in the main view, exports, and draws a trend.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "core/library/library.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace nivaro::app {

class LibraryTableModel;
class TrendChart;

class LibraryWindow : public QWidget {
    Q_OBJECT
  public:
    using Opener = std::function<std::unique_ptr<library::Library>()>;
    explicit LibraryWindow(Opener open, QWidget* parent = nullptr);
    ~LibraryWindow() override;

    // Reads the library again with the filters as they stand.
    void refresh();
    // The ids of the selected rows, in table order.
    std::vector<std::int64_t> selected_ids() const;
    // Exports of the selection: CSV files, the PDF report, the results table, into a folder.
    enum class Export { Csv, Pdf, Table };
    void export_selection(Export what);
    // The history of the one selected dataset, newest first, in a dialog of its own.
    void show_history();
    // The lab's limits in a dialog (Limits…); each change is saved at once.
    void show_limits();
    // Where exports go; the folder dialog unless a test sets it.
    std::function<QString()> choose_folder;

    QLineEdit* text_filter() const { return text_; }
    QLineEdit* since_filter() const { return since_; }
    QLineEdit* until_filter() const { return until_; }
    QComboBox* type_filter() const { return type_; }
    // "Over a limit": only the datasets over one of the lab's limits.
    QCheckBox* over_limit_filter() const { return over_limit_; }
    QTableView* table() const { return table_; }
    LibraryTableModel& model() const { return *model_; }
    TrendChart& trend() const { return *trend_; }
    QPushButton* open_button() const { return open_; }
    QLabel* status() const { return status_; }

  signals:
    // "Open": these datasets (saved edits applied) go to the main view.
    void open_datasets(const std::vector<nivaro::Dataset>& datasets);
    // The lab's limits were changed here (the main window reads them again).
    void limits_changed();

  private:
    library::Library* library();
    void open_selection();
    void open_ids(const std::vector<std::int64_t>& ids);
    void update_trend();

    Opener open_library_;
    std::unique_ptr<library::Library> library_;
    library::Filter filter_;  // of the rows shown
    // With "Over a limit": the datasets of filter_ over a limit, as judged at the last refresh.
    std::optional<std::unordered_set<std::int64_t>> over_only_;
    LibraryTableModel* model_;
    QLineEdit* text_;
    QLineEdit* since_;
    QLineEdit* until_;
    QComboBox* type_;
    QCheckBox* over_limit_;
    QTableView* table_;
    TrendChart* trend_;
    QPushButton* open_;
    QLabel* status_;
};

}  // namespace nivaro::app
