#include "gui/reports/csv_export.hpp"

#include <QFile>

#include <optional>
#include <stdexcept>

#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/output_names.hpp"
#include "core/reports/results_table.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"

namespace nivaro::reports {

namespace {

// Writes a CSV the user chose in the save dialog and tells the outcome in a box.
CsvExportResult write_csv(QWidget* parent, const QString& path, const std::string& text,
                          Notes& notes) {
    // The save dialog asked before replacing a file. "Permission refused" is decided from the
    // error of the failed open or rename (EACCES, EPERM, EROFS), not from a check made before.
    const WriteResult result =
        write_file_atomically(QFile::encodeName(path).toStdString(), text, /*replace=*/true);
    const QString error_title = QStringLiteral("Error export csv");
    switch (result.outcome) {
        case WriteOutcome::Written:
            remember_export_folder(path);
            view::show_info(parent, QStringLiteral("Export csv success"),
                            QStringLiteral("Exporting csv successful !"));
            return CsvExportResult::Written;
        case WriteOutcome::PermissionRefused:
            view::show_error(
                parent, error_title,
                QStringLiteral(
                    "Error exporting csv. Makes sure any instance of that file is closed"));
            notes.note("Permission Error caught");
            return CsvExportResult::PermissionDenied;
        case WriteOutcome::Exists:
        case WriteOutcome::Failed:
            break;
    }
    notes.note("Error writing csv: " + result.reason);
    view::show_error(
        parent, error_title,
        QStringLiteral("Error exporting csv: ") + QString::fromLocal8Bit(result.reason));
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
    if (path.isEmpty()) return CsvExportResult::Cancelled;

    const Summary summary = format_dataset_header(*h, count_floor);
    if (on_summary) on_summary(summary);
    const bool tilt = csv_has_tilt_column(*h);
    if (!tilt) notes.note(kNoteNoTiltColumn);
    const std::string text = csv_text(summary.lines, series, tilt);

    return write_csv(parent, path, text, notes);
}

CsvExportResult export_results_table(QWidget* parent, const DatasetStore& store, Notes& notes) {
    notes.note("Export results table");
    const std::vector<Dataset> datasets = store.datasets();
    if (datasets.empty()) throw std::out_of_range("no dataset to export");
    const QString path = get_file_name(
        parent,
        QString::fromStdString(fit_file_name(format_results_filename(datasets.front().header))),
        "csv", notes);
    if (path.isEmpty()) return CsvExportResult::Cancelled;
    return write_csv(parent, path, results_table(datasets), notes);
}

}  // namespace nivaro::reports
