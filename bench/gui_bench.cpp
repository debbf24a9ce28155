// Window-side speed: drawing a dataset, a zoom, PDF reports; and resident memory with a full
// download loaded (run with --memory-probe, in a process of its own).
#include <benchmark/benchmark.h>

#include <qcustomplot.h>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPicture>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench_data.hpp"
#include "core/link/capture.hpp"
#include "core/model/series.hpp"
#include "gui/app/main_window.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/reports/report_helper.hpp"
#include "gui/view/dataset_charts.hpp"

namespace {

using namespace nivaro;

// Gives the window an empty port list, so that results do not depend on what is connected to the
// machine.
class NoPorts : public link::PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {}; }
};

// A shown main window holding one download.
struct Window {
    // Members are destroyed in reverse order, so the window goes before the store and the notes it
    // works on. Keep it declared last.
    NoNotes notes;
    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
    // The store is filled before the window exists, so this path does not go through
    // on_dataset_closed, unlike memory_probe and BM_DatasetCloses20000.
    Window(std::size_t datasets, std::size_t samples) {
        store.replay_capture(bench::make_download(datasets, samples));
        window = std::make_unique<app::MainWindow>(store, std::make_unique<NoPorts>(), notes);
        window->resize(1400, 950);
        window->show();
        // Handles the events of the first show here, so that they do not fall into the first timed
        // iteration.
        QCoreApplication::processEvents();
    }
};

void BM_PlotChart(benchmark::State& state) {
    Window w(1, static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        w.window->plot_chart(0);
        QCoreApplication::processEvents();  // the queued redraws
    }
}
// The samples always span 15 hours, so 5400 means one every ten seconds and 54000 one every
// second. Real time is used because the default CPU time covers only the thread running the
// benchmark.
BENCHMARK(BM_PlotChart)->Arg(5400)->Arg(54000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZoomRelease(benchmark::State& state) {
    Window w(1, static_cast<std::size_t>(state.range(0)));
    w.window->plot_chart(0);
    QCoreApplication::processEvents();
    bool narrow = false;
    for (auto _ : state) {
        // Alternates between 2.3 to 5.7 and 1.0 to 9.0, so that each iteration asks for a range
        // other than the one already shown.
        narrow = !narrow;
        w.window->charts().zoom_to(narrow ? 2.3 : 1.0, narrow ? 5.7 : 9.0);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ZoomRelease)->Arg(5400)->Unit(benchmark::kMillisecond)->UseRealTime();

// Parsing and taking the page snapshot happen before the loop, so only render_report is timed. The
// pages and the charts object are reused by every iteration, and the counter holds the size of the
// last PDF.
void pdf_bench(benchmark::State& state, std::size_t datasets) {
    DatasetStore store;
    store.replay_capture(bench::make_download(datasets, 900));
    const std::vector<reports::ReportPage> pages = reports::snapshot_pages(store);
    NoNotes notes;
    view::DatasetCharts charts(notes);
    std::size_t bytes = 0;
    for (auto _ : state) {
        QByteArray pdf = reports::render_report(pages, charts, notes);
        bytes = static_cast<std::size_t>(pdf.size());
    }
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
void BM_PdfPage(benchmark::State& state) {
    pdf_bench(state, 1);
}
void BM_PdfAll99(benchmark::State& state) {
    pdf_bench(state, 99);
}
BENCHMARK(BM_PdfPage)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same report without the helper process: one process drawing and compressing every page.
void BM_PdfAll99OneProcess(benchmark::State& state) {
    const int from_pages = reports::report_helper_from_pages();
    // A threshold of 1000 pages is far above this report's size, which keeps the drawing in this
    // process.
    reports::set_report_helper(QStringLiteral(NIVARO_CLI_PATH), 1000);
    pdf_bench(state, 99);
    // The setting outlives this benchmark. BM_PdfAll99 is registered further down and so runs
    // later; without this line it would measure the one-process path as well.
    reports::set_report_helper(QStringLiteral(NIVARO_CLI_PATH), from_pages);
}
BENCHMARK(BM_PdfAll99OneProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The alternative to the helper, measured: each page drawn on this thread into a QPicture the
// size of an A4 page at the report's resolution, and finished pages replayed into the PDF writer
// on a worker thread (compression there), so that drawing and compressing overlap in one
// process. Counters: the drawing thread's time, the writer thread's time. Measured slower than
// the helper and than one process (recording and replaying a picture cost more than they
// overlap), so the report does not draw this way.
class PagePicture : public QPicture {
  protected:
    int metric(PaintDeviceMetric m) const override {
        // Has to equal the writer's resolution, so that a unit in the picture is a unit on the
        // page. A4 comes to 11906 x 16838 units: 21.0 / 2.54 * 1440 = 11905.5, rounded. A plain
        // QPicture would report the bounds of what has been drawn so far and the screen's
        // resolution instead.
        constexpr int kDpi = 1440;
        switch (m) {
            case PdmWidth:
                return qRound(21.0 / 2.54 * kDpi);
            case PdmHeight:
                return qRound(29.7 / 2.54 * kDpi);
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return kDpi;
            default:
                return QPicture::metric(m);
        }
    }
};

void BM_PdfAll99Pictures(benchmark::State& state) {
    DatasetStore store;
    store.replay_capture(bench::make_download(99, 900));
    const std::vector<reports::ReportPage> pages = reports::snapshot_pages(store);
    NoNotes notes;
    view::DatasetCharts charts(notes);
    double draw_ms = 0, write_ms = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // The mutex guards the queue and the done flag. The document and write_ms are set by the
        // writer thread alone and read here only after the join, so they need no lock.
        std::mutex mutex;
        std::condition_variable ready;
        std::deque<std::unique_ptr<PagePicture>> queue;
        bool done = false;
        QByteArray document;
        std::thread writer_thread([&] {
            QElapsedTimer busy;
            qint64 busy_ns = 0;
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            {
                // The painter is declared after the writer and so is destroyed first, and both are
                // gone before the buffer is read below.
                QPdfWriter writer(&buffer);
                writer.setResolution(1440);
                // Without margins, the picture drawn at (0, 0) starts at the corner of the sheet.
                writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                                 QMarginsF(0, 0, 0, 0), QPageLayout::Point));
                QPainter painter(&writer);
                // The writer begins with one page open, so newPage comes before every page but the
                // first; otherwise the document would open with a blank page.
                for (bool first = true;; first = false) {
                    std::unique_ptr<PagePicture> page;
                    {
                        std::unique_lock lock(mutex);
                        ready.wait(lock, [&] { return done || !queue.empty(); });
                        // The wait ends with an empty queue only once done is set, so pages still
                        // queued at that moment are written before the thread stops.
                        if (queue.empty()) break;
                        // Only the hand-over happens under the lock. The slow replay runs after
                        // its release, so that the drawing thread can go on queueing pages.
                        page = std::move(queue.front());
                        queue.pop_front();
                    }
                    // Restarted for each page, so that waiting for the drawing thread does not
                    // count as writing time.
                    busy.start();
                    if (!first) writer.newPage();
                    painter.drawPicture(0, 0, *page);
                    busy_ns += busy.nsecsElapsed();
                }
                // Ending the painter finishes the PDF, which is part of the writing and is counted
                // with it.
                busy.start();
                painter.end();
                busy_ns += busy.nsecsElapsed();
            }
            document = buffer.buffer();
            write_ms = busy_ns / 1e6;
        });
        QElapsedTimer drawing;
        drawing.start();
        for (const reports::ReportPage& page : pages) {
            auto picture = std::make_unique<PagePicture>();
            QCPPainter painter(picture.get());
            painter.setMode(QCPPainter::pmVectorized);
            reports::fill_pdf(page, painter, charts, notes);
            // The recording must be complete before the other thread may replay it, so the painter
            // ends before the picture is queued.
            painter.end();
            std::lock_guard lock(mutex);
            queue.push_back(std::move(picture));
            ready.notify_one();
        }
        draw_ms = drawing.nsecsElapsed() / 1e6;
        {
            std::lock_guard lock(mutex);
            // Set under the mutex, so that the change cannot slip in between the writer's check of
            // the condition and its sleep, which would leave the join waiting forever.
            done = true;
            ready.notify_one();
        }
        writer_thread.join();
        bytes = static_cast<std::size_t>(document.size());
    }
    // The two times overlap, so their sum can exceed the measured time. With several iterations,
    // the last one's values would remain.
    state.counters["draw_ms"] = draw_ms;
    state.counters["write_ms"] = write_ms;
    state.counters["pdf_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PdfAll99Pictures)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_PdfAll99)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 20,000 small datasets through the parser and the window's dataset-close steps: the chooser
// grows by one entry per close instead of being rebuilt.
void BM_DatasetCloses20000(benchmark::State& state) {
    const std::string bytes = bench::make_download(20000, 3);
    // Each iteration starts with an empty store and a new window, whose construction is timed too.
    // The window is never shown.
    for (auto _ : state) {
        NoNotes notes;
        DatasetStore store;
        auto window = std::make_unique<app::MainWindow>(store, std::make_unique<NoPorts>(), notes);
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t lf = bytes.find('\n', start);
            const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
            // Each piece keeps its line feed, and a true result means that this line closed a
            // dataset.
            if (store.feed_line(std::string_view(bytes).substr(start, end - start)))
                window->on_dataset_closed();
            start = end;
        }
        // No further dataset follows to close the last one, so the silence does it. Without this
        // step the chooser would end one entry short.
        if (store.feed_silence()) window->on_dataset_closed();
        if (window->dataset_optionmenu()->count() != 20000)
            state.SkipWithError("wrong chooser size");
        // Taking down a window with 20,000 chooser entries is not part of closing datasets, so it
        // is left out of the time.
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DatasetCloses20000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Opening a saved 99-dataset download (99 x 900 samples) through File > Open download until its
// first dataset is drawn.
void BM_OpenDownload99(benchmark::State& state) {
    const std::string path = QDir::temp().filePath("nivaro-bench-open-99.txt").toStdString();
    {
        // The inner block closes the stream, so that the whole file is written before the window
        // opens it.
        std::ofstream out(path, std::ios::binary);
        out << bench::make_download(99, 900);
    }
    NoNotes notes;
    DatasetStore store;
    app::MainWindow window(store, std::make_unique<NoPorts>(), notes);
    window.resize(1400, 950);
    window.show();
    QCoreApplication::processEvents();
    for (auto _ : state) {
        // The call returns before the download is loaded, so the loop below keeps handling events
        // until opening() turns false.
        window.open_download(QString::fromStdString(path));
        while (window.opening()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();  // the queued redraws
    }
    // The window fills the store it was given. The count must be 99 however often the file was
    // opened, so each opening has to replace the datasets of the one before.
    if (store.size() != 99) state.SkipWithError("the download did not open");
    std::remove(path.c_str());
}
BENCHMARK(BM_OpenDownload99)->Unit(benchmark::kMillisecond)->UseRealTime();

// Resident memory in kB from the VmRSS line of the Linux status file; stol skips the blanks before
// the number and stops at the unit. Gives -1 when there is no such line.
long resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// 99 datasets of 900 samples arrive through the parser and the window's dataset-close path;
// the last one is shown.
int memory_probe() {
    NoNotes notes;
    DatasetStore store;
    // This text stays in memory until the function returns, so its roughly 3 MB are part of the
    // figure printed.
    const std::string bytes = bench::make_download(99, 900);
    auto window = std::make_unique<app::MainWindow>(store, std::make_unique<NoPorts>(), notes);
    window->resize(1400, 950);
    window->show();
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
        if (store.feed_line(std::string_view(bytes).substr(start, end - start)))
            window->on_dataset_closed();
        start = end;
    }
    if (store.feed_silence()) window->on_dataset_closed();
    QCoreApplication::processEvents();
    window->dataset_optionmenu()->setCurrentIndex(window->dataset_optionmenu()->count() - 1);
    window->plot_chart(store.size() - 1);
    // Handling one event can queue another, such as a redraw, so several rounds run before the
    // memory is read.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    std::printf("datasets %zu\nrss_mb %.1f\n", store.size(), resident_kb() / 1024.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform plugin when constructed. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Names the helper program and leaves the page threshold as it is. This has to precede the
    // benchmarks, since they render reports.
    reports::set_report_helper(QStringLiteral(NIVARO_CLI_PATH),
                               reports::report_helper_from_pages());
    // The probe returns before any benchmark runs, so that their memory does not enter its figure.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--memory-probe") == 0) return memory_probe();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

namespace {
// The charts alone, in a window of their own: tells drawing apart from the rest of a redraw.
void BM_ChartsOnly(benchmark::State& state) {
    DatasetStore store;
    store.replay_capture(bench::make_download(1, static_cast<std::size_t>(state.range(0))));
    const Dataset d = *store.dataset(0);
    // Derived once before the loop, so that the time covers the charts and not the calculation of
    // the series.
    const SampleSeries series = derive_series(d.header, d.rows);
    QWidget host;
    NoNotes notes;
    view::DatasetCharts charts(notes, &host);
    host.resize(1400, 500);
    // The charts are placed by hand, each taking half of the 1400-pixel host.
    charts.main_chart()->setGeometry(0, 0, 700, 500);
    charts.adv_chart()->setGeometry(700, 0, 700, 500);
    host.show();
    for (auto _ : state) {
        charts.plot(d.header, series, 2);
        QCoreApplication::processEvents();
    }
}
// Registration happens while static objects are set up, before main runs, so this benchmark is
// found although it stands below main.
BENCHMARK(BM_ChartsOnly)->Arg(5400)->Arg(54000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
