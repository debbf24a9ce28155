/*
 * Exports one dataset, or a results table of all of them, as CSV to a path the user picks. Both
 * exports take their headers from the store first and throw when there are none, then ask for the
 * path, and only then build the text. They end in a shared writer that turns the outcome of the
 * write into the result for the caller.
 */
#include "gui/reports/csv_export.hpp"

#include <optional>
#include <stdexcept>

#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/output_names.hpp"
#include "core/reports/results_table.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"

namespace nivaro::reports {

namespace {

// Writes a CSV the user chose in the save dialog and tells the outcome in a box.
CsvExportResult write_csv(QWidget* parent, const QString& path, const std::string& text,
                          Notes& notes) {
    switch (write_export(parent, path, text, QStringLiteral("csv"), notes)) {
        case WriteOutcome::Written:
            return CsvExportResult::Written;
        case WriteOutcome::PermissionRefused:
            return CsvExportResult::PermissionDenied;
        // No separate result exists for a file that is already there, so the caller sees it as a
        // failure.
        case WriteOutcome::Exists:
        case WriteOutcome::Failed:
            break;
    }
    return CsvExportResult::Failed;
}

}  // namespace

CsvExportResult export_csv(QWidget* parent, const DatasetStore& store, std::size_t index,
                           const SampleSeries& series, int count_floor, Notes& notes,
                           const std::function<void(const Summary&)>& on_summary) {
    notes.note("Export csv dataset" + std::to_string(index));
    const std::optional<Header> h = store.header(index);
    if (!h) throw std::out_of_range("no dataset to export");
    const QString path = get_file_name(
        parent, QString::fromStdString(fit_file_name(format_filename(*h, "csv"))), "csv", notes);
    // Leaving here on an empty path means a cancelled dialog neither calls on_summary nor formats
    // anything.
    if (path.isEmpty()) return CsvExportResult::Cancelled;

    const Summary summary = format_dataset_header(*h, count_floor);
    // Called before the write, so the window gets the summary even when writing fails. An empty
    // function is allowed.
    if (on_summary) on_summary(summary);
    const bool tilt = csv_has_tilt_column(*h);
    if (!tilt) notes.note(kNoteNoTiltColumn);
    const std::string text = csv_text(summary.lines, series, tilt);

    return write_csv(parent, path, text, notes);
}

CsvExportResult export_results_table(QWidget* parent, const DatasetStore& store, Notes& notes,
                                     const std::vector<Limit>* limits) {
    notes.note("Export results table");
    // The table needs the headers only: the rows stay where they are.
    const std::vector<Header> headers = store.read([](const DownloadState& s) { return s.header; });
    if (headers.empty()) throw std::out_of_range("no dataset to export");
    // The suggested name comes from the first dataset's header, which the check above guarantees
    // to exist.
    const QString path = get_file_name(
        parent, QString::fromStdString(fit_file_name(format_results_filename(headers.front()))),
        "csv", notes);
    if (path.isEmpty()) return CsvExportResult::Cancelled;
    return write_csv(parent, path, results_table(headers, limits), notes);
}

}  // namespace nivaro::reports
