#include "gui/reports/csv_export.hpp"

#include <QFileDevice>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>

#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"

namespace nivaro::reports {

namespace {

const QString kErrorTitle = QStringLiteral("Error export csv");

struct WriteOutcome {
    QFileDevice::FileError error = QFileDevice::NoError;
    QString reason;
};

// A file that may not be replaced, or a folder that may not be written, is a refusal the user
// can resolve (close the other program, pick another folder).
bool refused(const QString& path) {
    const QFileInfo target(path);
    if (target.exists() && !target.isDir() && !target.isWritable()) return true;
    const QFileInfo folder(target.absolutePath());
    return folder.isDir() && !folder.isWritable();
}

WriteOutcome write_atomically(const QString& path, const std::string& text) {
    WriteOutcome out;
    if (refused(path)) {
        out.error = QFileDevice::PermissionsError;
        return out;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        out.error = file.error();
        out.reason = file.errorString();
        return out;
    }
    // Flushed and checked before commit(): commit() does not check that the buffered bytes
    // reached the file, so on a full disk it would replace the old file with a truncated one
    // and report success.
    errno = 0;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()) {
        const int error_number = errno;
        out.error = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
        // A short write leaves no error on the file: the system's reason is in errno.
        out.reason = file.error() == QFileDevice::NoError && error_number != 0
                         ? QString::fromLocal8Bit(std::strerror(error_number))
                         : file.errorString();
        file.cancelWriting();
        return out;
    }
    if (!file.commit()) {
        out.error = file.error() == QFileDevice::NoError ? QFileDevice::WriteError : file.error();
        out.reason = file.errorString();
    }
    return out;
}

}  // namespace

CsvExportResult export_csv(QWidget* parent, const DatasetStore& store, std::size_t index,
                           const SampleSeries& series, int count_floor,
                           const std::function<void(const Summary&)>& on_summary) {
    std::cout << "Export csv dataset" << index << std::endl;
    Header h;
    {
        std::lock_guard lock(store.mutex);
        if (index >= store.header.size()) throw std::out_of_range("no dataset to export");
        h = store.header[index];
    }
    const QString path =
        get_file_name(parent, QString::fromStdString(format_filename(h, "csv")), "csv");
    if (path.isEmpty()) return CsvExportResult::Cancelled;

    const Summary summary = format_dataset_header(h, count_floor);
    if (on_summary) on_summary(summary);
    const bool tilt = csv_has_tilt_column(h);
    if (!tilt) std::cout << kNoteNoTiltColumn << std::endl;
    const std::string text = csv_text(summary.lines, series, tilt);

    const WriteOutcome outcome = write_atomically(path, text);
    if (outcome.error == QFileDevice::NoError) {
        view::show_info(parent, QStringLiteral("Export csv success"),
                        QStringLiteral("Exporting csv successful !"));
        return CsvExportResult::Written;
    }
    if (outcome.error == QFileDevice::PermissionsError) {
        view::show_error(
            parent, kErrorTitle,
            QStringLiteral("Error exporting csv. Makes sure any instance of that file is closed"));
        std::cout << "Permission Error caught" << std::endl;
        return CsvExportResult::PermissionDenied;
    }
    view::show_error(parent, kErrorTitle, QStringLiteral("Error exporting csv: ") + outcome.reason);
    return CsvExportResult::Failed;
}

}  // namespace nivaro::reports
