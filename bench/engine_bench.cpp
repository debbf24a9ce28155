// Engine speed: parsing a download, and series + summary + CSV text of one large dataset.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "bench_data.hpp"
#include "core/cli/commands.hpp"
#include "core/link/dataset_store.hpp"
#include "core/link/stream_parser.hpp"
#include "core/model/series.hpp"
#include "core/model/summary.hpp"
#include "core/reports/csv_text.hpp"

namespace {

using namespace nivaro;

void BM_ParseDownload99(benchmark::State& state) {
    const std::string bytes = bench::make_download(99, 900);
    for (auto _ : state) {
        DatasetStore store;
        ReplayStats stats = store.replay_capture(bytes);
        benchmark::DoNotOptimize(stats);
        if (store.size() != 99) state.SkipWithError("wrong dataset count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseDownload99)->Unit(benchmark::kMillisecond);

// Many small datasets: each close costs the same whatever came before. The pieces arrive as the
// reader hands them over, and every close fetches the new chooser label as the window does.
void BM_Parse20000Datasets(benchmark::State& state) {
    const std::string bytes = bench::make_download(20000, 3);
    for (auto _ : state) {
        DatasetStore store;
        std::size_t labels = 0;
        for (std::size_t start = 0; start < bytes.size();) {
            const std::size_t lf = bytes.find('\n', start);
            const std::size_t end = lf == std::string::npos ? bytes.size() : lf + 1;
            if (store.feed_line(std::string_view(bytes).substr(start, end - start)))
                labels += store.labels_from(store.size() - 1)->size();
            start = end;
        }
        if (store.feed_silence()) labels += store.labels_from(store.size() - 1)->size();
        if (store.size() != 20000 || labels != 20000) state.SkipWithError("wrong dataset count");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Parse20000Datasets)->Unit(benchmark::kMillisecond);

void BM_SeriesSummaryCsv(benchmark::State& state) {
    DatasetStore store;
    store.replay_capture(bench::make_download(1, static_cast<std::size_t>(state.range(0))));
    const Dataset d = *store.dataset(0);
    const Header& h = d.header;
    const Rows& rows = d.rows;
    for (auto _ : state) {
        SampleSeries s = derive_series(h, rows);
        Summary sum = format_dataset_header(h, count_floor_of(h));
        std::string text = csv_text(sum.lines, s, csv_has_tilt_column(h));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_SeriesSummaryCsv)->Arg(54000)->Unit(benchmark::kMillisecond);

// `nivaro-cli convert CAPTURE --out DIR --csv` of 40,000 small datasets into a folder beside the
// benchmark program, so on the build folder's disk (not a memory file system): every file
// reaches the disk before the command returns.
void BM_Convert40000Csv(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path base = fs::read_symlink("/proc/self/exe").parent_path() / "convert-40000";
    fs::remove_all(base);
    fs::create_directories(base);
    const fs::path capture = base / "capture.txt";
    std::ofstream(capture, std::ios::binary) << bench::make_download(40000, 3);
    const fs::path out = base / "out";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        std::ostringstream listed, notes;
        const int code = cli::run_convert({capture.string(), "--out", out.string(), "--csv"},
                                          listed, notes, cli::CliServices{});
        if (code != 0) state.SkipWithError(notes.str().c_str());
    }
    fs::remove_all(base);
}
BENCHMARK(BM_Convert40000Csv)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(3);

}  // namespace

namespace {
void BM_DeriveSeries(benchmark::State& state) {
    nivaro::DatasetStore store;
    store.replay_capture(nivaro::bench::make_download(1, 54000));
    const nivaro::Dataset d = *store.dataset(0);
    for (auto _ : state) benchmark::DoNotOptimize(nivaro::derive_series(d.header, d.rows));
}
BENCHMARK(BM_DeriveSeries)->Unit(benchmark::kMillisecond);
void BM_CsvText(benchmark::State& state) {
    nivaro::DatasetStore store;
    store.replay_capture(nivaro::bench::make_download(1, 54000));
    const nivaro::Dataset d = *store.dataset(0);
    auto s = nivaro::derive_series(d.header, d.rows);
    for (auto _ : state) benchmark::DoNotOptimize(nivaro::csv_text({}, s, true));
}
BENCHMARK(BM_CsvText)->Unit(benchmark::kMillisecond);
}  // namespace
BENCHMARK_MAIN();
