// The report renderer of nivaro-cli: the window's PDF report, drawn offscreen.
#include <QApplication>

#include <cstdio>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/model/number_format.hpp"
#include "core/reports/page_transfer.hpp"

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

PdfRenderer pdf_renderer(std::vector<Limit> limits) {
    return [limits = std::move(limits)](const std::vector<Dataset>& datasets,
                                        Notes& notes) -> std::string {
        if (!ensure_gui_application()) {
            notes.note("the PDF report needs a GUI application");
            return {};
        }
        try {
            view::DatasetCharts charts(notes);
            const QByteArray pdf =
                reports::render_report(datasets, charts, notes, {}, /*number_pages=*/true, limits);
            return std::string(pdf.constData(), static_cast<std::size_t>(pdf.size()));
        } catch (const std::exception& e) {
            notes.note(std::string("cannot draw the PDF report: ") + e.what());
            return {};
        }
    };
}

namespace {

// Notes kept until the document is out, then written in one piece.
class KeptNotes : public Notes {
  public:
    void note(std::string_view line) override {
        text_ += line;
        text_ += '\n';
    }
    const std::string& text() const { return text_; }

  private:
    std::string text_;
};

bool write_all(std::FILE* out, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() && std::fflush(out) == 0;
}

}  // namespace

int run_report_part(const std::vector<std::string>& args) {
    long long first = 0;
    long long total = 0;
    if (args.size() != 3 || !parse_integer(args[0], first) || !parse_integer(args[1], total) ||
        first < 1 || total < first || total > 1'000'000 ||
        (args[2] != "numbered" && args[2] != "plain")) {
        std::fputs("usage: nivaro-cli report-part FIRST TOTAL numbered|plain\n", stderr);
        return 2;
    }
    KeptNotes notes;
    QByteArray document;
    try {
        const UnpackedPages pages = unpack_pages(std::cin);
        if (!ensure_gui_application()) throw std::runtime_error("no GUI application");
        view::DatasetCharts charts(notes);
        document = reports::render_report_part(pages.datasets, static_cast<int>(first),
                                               static_cast<int>(total), args[2] == "numbered",
                                               charts, notes, pages.limits);
    } catch (const std::exception& e) {
        notes.note(std::string("cannot draw the report's pages: ") + e.what());
    }
    const bool written =
        !document.isEmpty() &&
        write_all(stdout, std::string_view(document.constData(), std::size_t(document.size())));
    write_all(stderr, notes.text());
    return written ? 0 : 1;
}

}  // namespace nivaro::cli
