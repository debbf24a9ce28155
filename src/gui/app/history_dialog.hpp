// A dataset's history as the library keeps it, newest first: when, who, what, before → after,
// why. Read only: the history is never changed.
#pragma once

#include <QDialog>

#include <vector>

#include "core/library/library.hpp"

class QTableWidget;

namespace nivaro::app {

class HistoryDialog : public QDialog {
    Q_OBJECT
  public:
    // `rows` oldest first, as Library::history gives them.
    HistoryDialog(const QString& title, const std::vector<library::HistoryRow>& rows,
                  QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }

  private:
    QTableWidget* table_;
};

}  // namespace nivaro::app
