// The Library view on a library of 100,000 datasets (made by library_bench in the bench folder):
// from opening the view until its table is filled, sorted and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/library/sqlite_library.hpp"
#include "gui/app/library_table_model.hpp"
#include "gui/app/library_window.hpp"

namespace {

using namespace nivaro;

std::string library_path() {
    const char* dir = std::getenv("NIVARO_BENCH_DIR");
    return (std::filesystem::path(dir && *dir ? dir : ".") / "library-100k.sqlite3").string();
}

void BM_LibraryViewFirstLoad(benchmark::State& state) {
    const std::string path = library_path();
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("no library: run library_bench first with the same NIVARO_BENCH_DIR");
        return;
    }
    int rows = 0;
    for (auto _ : state) {
        auto window = std::make_unique<app::LibraryWindow>(
            [&] { return library::open_sqlite_library(path); });
        window->refresh();
        window->show();
        // The table is usable once its rows are in and it has painted.
        QCoreApplication::processEvents();
        window->table()->viewport()->repaint();
        rows = window->model().rowCount();
        state.PauseTiming();  // closing the view is not part of opening it
        window.reset();
        state.ResumeTiming();
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_LibraryViewFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
