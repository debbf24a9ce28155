// The window's CSV export of the selected dataset.
#pragma once

#include <cstddef>
#include <functional>

#include "core/link/dataset_store.hpp"
#include "core/model/limits.hpp"
#include "core/model/notes.hpp"
#include "core/model/series.hpp"
#include "core/model/summary.hpp"

class QWidget;

namespace nivaro::reports {

enum class CsvExportResult { Cancelled, Written, PermissionDenied, Failed };

// Exports dataset `index` (the selected one) with the sample series as drawn (`series`) and
// counts formatted with `count_floor`. Asks for the path, writes the file atomically (a failed
// write leaves no partial file and keeps an older one), and tells the user the outcome in a box.
// `on_summary` receives the summary built for the file so the window can apply its detection
// button states.
CsvExportResult export_csv(QWidget* parent, const DatasetStore& store, std::size_t index,
                           const SampleSeries& series, int count_floor, Notes& notes,
                           const std::function<void(const Summary&)>& on_summary);

// Exports the results table of every dataset in the store (one row each, as the summaries show
// them) to a file chosen in the save dialog, with the boxes of the CSV export. With `limits`,
// the table ends with the columns "Limit" and "Judgement".
CsvExportResult export_results_table(QWidget* parent, const DatasetStore& store, Notes& notes,
                                     const std::vector<Limit>* limits = nullptr);

}  // namespace nivaro::reports
