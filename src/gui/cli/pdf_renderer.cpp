// The report renderer of nivaro-cli: the window's PDF report, drawn offscreen.
#include <QApplication>

#include <exception>
#include <string>

#include "gui/app/bundled_fonts.hpp"
#include "gui/cli/pdf_renderer.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/view/dataset_charts.hpp"

namespace nivaro::cli {

namespace {

// The offscreen platform asks for the runtime folder, which the command line never uses: without
// XDG_RUNTIME_DIR (cron, ssh, containers) Qt would warn about it on standard error.
QtMessageHandler g_previous_handler = nullptr;

void drop_runtime_dir_warning(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
    if (type == QtWarningMsg &&
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    g_previous_handler(type, context, message);  // Qt's own handler when none was installed
}

// Charts need a QApplication; the command line has none until the first report. It lives to
// the end of the process on purpose: tearing it down among static destructors is not safe.
bool ensure_gui_application() {
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    g_previous_handler = qInstallMessageHandler(drop_runtime_dir_warning);
    static int argc = 1;
    static char name[] = "nivaro-cli";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    app::add_bundled_fonts();
    return true;
}

}  // namespace

PdfRenderer pdf_renderer() {
    return [](const std::vector<Dataset>& datasets, Notes& notes) -> std::string {
        if (!ensure_gui_application()) {
            notes.note("the PDF report needs a GUI application");
            return {};
        }
        try {
            view::DatasetCharts charts(notes);
            const QByteArray pdf =
                reports::render_report(datasets, charts, notes, {}, /*number_pages=*/true);
            return std::string(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        } catch (const std::exception& e) {
            notes.note(std::string("cannot draw the PDF report: ") + e.what());
            return {};
        }
    };
}

}  // namespace nivaro::cli
