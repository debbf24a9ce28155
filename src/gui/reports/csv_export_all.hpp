// "Export all datasets as CSV": one folder choice, one CSV per dataset named and written as
// nivaro-cli convert --csv writes them, and one box at the end.
#pragma once

#include <QString>

#include "core/link/dataset_store.hpp"
#include "core/model/notes.hpp"

class QWidget;

namespace nivaro::reports {

struct AllCsvResult {
    bool cancelled = false;
    int written = 0;
    int planned = 0;
    QString folder;
};

// Asks for a folder and writes every dataset of the store (with the user's edits) into it.
// All names are chosen and checked before the first file is written: a file that exists
// already is never replaced (nothing is written then), and a failed write stops the run and
// keeps the files written before it. Each file's counts use its own dataset's count floor.
// Ends with one box: how many files were written where, or which failed and why.
AllCsvResult export_all_csv(QWidget* parent, const DatasetStore& store, Notes& notes);

}  // namespace nivaro::reports
