#include "gui/reports/pdf_export.hpp"

#include <QFileInfo>
#include <QProgressDialog>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>

#include "core/link/dataset_store.hpp"
#include "core/reports/file_names.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/dataset_charts.hpp"
#include "gui/view/message_boxes.hpp"

namespace nivaro::reports {

namespace {
int& progress_delay_ms() {
    static int delay = 500;  // the dialog shows only for reports that take a while
    return delay;
}
}  // namespace

int progress_dialog_delay_ms() { return progress_delay_ms(); }
void set_progress_dialog_delay_ms(int ms) { progress_delay_ms() = ms; }

namespace {

const QString kErrorTitle = QStringLiteral("Error export pdf");

bool is_permission_error(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

WriteResult failure(const QSaveFile& file, int error_number, const QString& path) {
    const QFileInfo target(path);
    // QSaveFile refuses an existing read-only file itself, without an errno.
    const bool refused = is_permission_error(error_number) ||
                         (target.exists() && target.isFile() && !target.isWritable());
    // A short write leaves no error on the file: the system's reason is in errno.
    const QString reason = file.error() == QFileDevice::NoError && error_number != 0
                               ? QString::fromLocal8Bit(std::strerror(error_number))
                               : file.errorString();
    return {refused ? WriteOutcome::PermissionRefused : WriteOutcome::Failed, reason};
}

// Builds the document with charts of the export's own; reports a failure in a box.
QByteArray build_document(QWidget* parent, const std::vector<ReportPage>& pages,
                          const ReportProgress& progress) {
    try {
        view::DatasetCharts charts;
        return render_report(pages, charts, progress);
    } catch (const std::exception& e) {
        std::cout << "Error building pdf: " << e.what() << std::endl;
        view::show_error(parent, kErrorTitle,
                         QStringLiteral("Error exporting pdf: ") + QString::fromUtf8(e.what()));
        return {};
    }
}

}  // namespace

WriteResult write_pdf_file(const QString& path, const QByteArray& document) {
    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) return failure(file, errno, path);
    // Flushed and checked before commit(): commit() does not check that the buffered bytes
    // reached the file, so on a full disk it would replace the old file with a truncated one
    // and report success.
    errno = 0;
    if (file.write(document) != document.size() || !file.flush()) {
        const int error_number = errno;
        WriteResult result = failure(file, error_number, path);
        file.cancelWriting();
        return result;
    }
    errno = 0;
    if (!file.commit()) return failure(file, errno, path);
    return {};
}

bool save_pdf(QWidget* parent, const QByteArray& document, const QString& path) {
    const WriteResult result = write_pdf_file(path, document);
    switch (result.outcome) {
        case WriteOutcome::Written:
            view::show_info(parent, QStringLiteral("Export pdf success"),
                            QStringLiteral("Exporting pdf successful !"));
            return true;
        case WriteOutcome::PermissionRefused:
            view::show_error(
                parent, kErrorTitle,
                QStringLiteral(
                    "Error exporting pdf. Makes sure any instance of that file is closed"));
            std::cout << "Permission Error caught" << std::endl;
            return false;
        case WriteOutcome::Failed:
            break;
    }
    std::cout << "Error writing pdf: " << result.reason.toStdString() << std::endl;
    view::show_error(parent, kErrorTitle, QStringLiteral("Error exporting pdf: ") + result.reason);
    return false;
}

bool export_pdf(QWidget* parent, DatasetStore& store, std::size_t index) {
    std::optional<ReportPage> page;
    try {
        page = snapshot_page(store, index);
    } catch (const std::out_of_range&) {
        std::cout << "Export pdf: no dataset " << index + 1 << std::endl;
        return false;
    }
    const QString path =
        get_file_name(parent, QString::fromStdString(format_filename(page->header, "pdf")),
                      QStringLiteral("pdf"));
    if (path.isEmpty()) return false;
    const QByteArray document = build_document(parent, {std::move(*page)}, {});
    if (document.isEmpty()) return false;
    return save_pdf(parent, document, path);
}

bool export_pdf_all(QWidget* parent, DatasetStore& store) {
    std::vector<ReportPage> pages = snapshot_pages(store);
    if (pages.empty()) {
        std::cout << "Export pdf: no dataset" << std::endl;
        return false;
    }
    const QString path =
        get_file_name(parent, QString::fromStdString(format_all_filename(pages.front().header)),
                      QStringLiteral("pdf"));
    if (path.isEmpty()) return false;

    const int total = static_cast<int>(pages.size());
    QProgressDialog progress(QStringLiteral("Building the PDF report..."), QStringLiteral("Cancel"),
                             0, total, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progress_dialog_delay_ms());
    progress.setAutoClose(true);
    const QByteArray document = build_document(parent, pages, [&](int done, int) {
        progress.setValue(done);  // a modal dialog processes events here
        return !progress.wasCanceled();
    });
    progress.reset();
    if (document.isEmpty()) return false;
    return save_pdf(parent, document, path);
}

}  // namespace nivaro::reports
