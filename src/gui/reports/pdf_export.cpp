#include "gui/reports/pdf_export.hpp"

#include <QCoreApplication>
#include <QProgressDialog>

#include <exception>
#include <optional>

#include "core/link/dataset_store.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/output_names.hpp"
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

int progress_dialog_delay_ms() {
    return progress_delay_ms();
}
void set_progress_dialog_delay_ms(int ms) {
    progress_delay_ms() = ms;
}

namespace {

const QString kErrorTitle = QStringLiteral("Error export pdf");

// Writes the document and tells the user how it went in a message box. True on success.
bool save_pdf(QWidget* parent, const QByteArray& document, const QString& path, Notes& notes) {
    return write_export(parent, path,
                        std::string_view(document.constData(), std::size_t(document.size())),
                        QStringLiteral("pdf"), notes) == WriteOutcome::Written;
}

// The document, or why it could not be built.
struct BuiltDocument {
    QByteArray bytes;
    QString error;
};

// Builds the document with charts of the export's own.
BuiltDocument build_document(const std::vector<ReportPage>& pages, Notes& notes,
                             const ReportProgress& progress, bool number_pages,
                             const std::vector<Limit>& limits) {
    try {
        view::DatasetCharts charts(notes);
        return {render_report(pages, charts, notes, progress, number_pages, limits), {}};
    } catch (const std::exception& e) {
        notes.note(std::string("Error building pdf: ") + e.what());
        return {{}, QStringLiteral("Error exporting pdf: ") + QString::fromUtf8(e.what())};
    }
}

// The end of both exports: the window is restored first, then the outcome is told.
bool finish_export(QWidget* parent, const BuiltDocument& document, const QString& path,
                   Notes& notes, const RestoreWindow& restore_window) {
    if (document.bytes.isEmpty() && document.error.isEmpty()) return false;  // cancelled
    if (restore_window) restore_window();
    if (!document.error.isEmpty()) {
        view::show_error(parent, kErrorTitle, document.error);
        return false;
    }
    return save_pdf(parent, document.bytes, path, notes);
}

}  // namespace

bool export_pdf(QWidget* parent, const DatasetStore& store, std::size_t index, Notes& notes,
                const RestoreWindow& restore_window, const std::vector<Limit>& limits) {
    std::optional<ReportPage> page;
    try {
        page = snapshot_page(store, index);
    } catch (const std::out_of_range&) {
        notes.note("Export pdf: no dataset " + std::to_string(index + 1));
        return false;
    }
    const QString path = get_file_name(
        parent, QString::fromStdString(fit_file_name(format_filename(page->header, "pdf"))),
        QStringLiteral("pdf"), notes);
    if (path.isEmpty()) return false;
    const BuiltDocument document = build_document({std::move(*page)}, notes, {}, false, limits);
    return finish_export(parent, document, path, notes, restore_window);
}

bool export_pdf_all(QWidget* parent, const DatasetStore& store, Notes& notes,
                    const RestoreWindow& restore_window, const std::vector<Limit>& limits) {
    std::vector<ReportPage> pages = snapshot_pages(store);
    if (pages.empty()) {
        notes.note("Export pdf: no dataset");
        return false;
    }
    const QString path = get_file_name(
        parent, QString::fromStdString(fit_file_name(format_all_filename(pages.front().header))),
        QStringLiteral("pdf"), notes);
    if (path.isEmpty()) return false;

    const int total = static_cast<int>(pages.size());
    QProgressDialog progress(QStringLiteral("Building the PDF report..."), QStringLiteral("Cancel"),
                             0, total, parent);
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(progress_dialog_delay_ms());
    progress.setAutoClose(true);
    const BuiltDocument document = build_document(
        pages, notes,
        [&](int done, int) {
            // A modal dialog processes events in setValue, but only for a new value: while the
            // report waits for its helper (the same value again) they are processed here, so
            // that Cancel works.
            if (done == progress.value())
                QCoreApplication::processEvents();
            else
                progress.setValue(done);
            return !progress.wasCanceled();
        },
        /*number_pages=*/true, limits);
    progress.reset();
    return finish_export(parent, document, path, notes, restore_window);
}

}  // namespace nivaro::reports
