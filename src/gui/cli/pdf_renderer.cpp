// The report renderer of nivaro-cli: the window's PDF report, drawn offscreen.
#include <QApplication>

#include <exception>
#include <iostream>

#include "gui/cli/pdf_renderer.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/view/dataset_charts.hpp"

namespace nivaro::cli {

namespace {

// Charts need a QApplication; the command line has none until the first report. It lives to
// the end of the process on purpose: tearing it down among static destructors is not safe.
bool ensure_gui_application() {
    if (QCoreApplication::instance())
        return qobject_cast<QApplication*>(QCoreApplication::instance());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "nivaro-cli";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    return true;
}

// Standard output carries only the written paths: the console notes of drawing go to stderr.
class ConsoleToStderr {
  public:
    ConsoleToStderr() : saved_(std::cout.rdbuf(std::cerr.rdbuf())) {}
    ~ConsoleToStderr() { std::cout.rdbuf(saved_); }
    ConsoleToStderr(const ConsoleToStderr&) = delete;
    ConsoleToStderr& operator=(const ConsoleToStderr&) = delete;

  private:
    std::streambuf* saved_;
};

}  // namespace

PdfRenderer pdf_renderer() {
    return [](const DatasetStore& store) -> std::string {
        if (!ensure_gui_application()) {
            std::cerr << "the PDF report needs a GUI application\n";
            return {};
        }
        ConsoleToStderr notes_to_stderr;
        try {
            view::DatasetCharts charts;
            const QByteArray pdf = reports::render_report(reports::snapshot_pages(store), charts);
            return std::string(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        } catch (const std::exception& e) {
            std::cerr << "cannot draw the PDF report: " << e.what() << '\n';
            return {};
        }
    };
}

}  // namespace nivaro::cli
