// The lab library at size: 100,000 datasets (20 instruments, five years of weekly downloads)
// and 1,000,000 history rows, generated once into the bench folder and reused.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>

#include "bench_data.hpp"
#include "core/library/history_chain.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"

namespace {

using namespace nivaro;
namespace fs = std::filesystem;

constexpr int kInstruments = 20;
constexpr int kWeeks = 260;
constexpr int kPerInstrument = 5000;  // 100,000 in all
constexpr int kSites = 8;

std::string library_path() {
    const char* dir = std::getenv("NIVARO_BENCH_DIR");
    return (fs::path(dir && *dir ? dir : ".") / "library-100k.sqlite3").string();
}

std::string two(int v) {
    return std::string(1, char('0' + v / 10)) + char('0' + v % 10);
}

// Dataset k of instrument s: started in week k * kWeeks / kPerInstrument, one of 8 sites.
Dataset generated(int s, int k) {
    Dataset d;
    const int week = k * kWeeks / kPerInstrument;
    const int day = week * 7 + k % 7;
    const int year = 2021 + day / 364, doy = day % 364;
    const std::string start = std::to_string(year) + "/" + two(doy / 28 % 12 + 1) + "/" +
                              two(doy % 28 + 1) + " " + two(k % 24) + ":" + two(k % 60) + ":00";
    const bool entero = k % 5 == 0;
    d.header = {{"Serial", "NV-" + two(s)},
                {"Firmware Version", "1.28"},
                {"Incubator Version", "3.1"},
                {"Calibration", entero ? "1.6.43" : "1.6.35"},
                {"Time start", start},
                {"Incubation Temp", "35.0"},
                {"SampleTemp", "8.4"},
                {"Algorithm version", "3.0"},
                {"Detection E.Coli", entero ? "N/A" : std::to_string(3 + k % 9) + ".25"},
                {"Detection T.C.", std::to_string(2 + k % 7) + ".5"},
                {"E.Coli/100mL", std::to_string(10 + k % 1000)},
                {"T.C./100mL", std::to_string(100 + k % 5000)},
                {"Blank_blue", "3739"},
                {"Blank_orange", "3227"}};
    d.rows.push_back(Row{"Elapsed_s", "Raw_430", "Raw_610", "Fluo", "Temp", "HeaterDC"});
    for (int i = 0; i < 60; ++i)
        d.rows.push_back(Row{std::to_string(i * 240), std::to_string(3500 - i),
                             std::to_string(3040 - i % 7), std::to_string(380 + (i * k) % 50),
                             "33.1" + std::to_string(i % 10), "1.000"});
    return d;
}

constexpr std::int64_t kHistoryRows = 1000000;

std::int64_t history_rows(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* s = nullptr;
    std::int64_t n = 0;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM history", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return n;
}

std::string column_text(sqlite3_stmt* s, int i) {
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// Gives the rows written by SQL below their hashes, in order, as the program chains them.
void seal_history(sqlite3* db) {
    std::string previous;
    std::int64_t after = 0;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT id, dataset_id, changed_at, local_offset, changed_by, computer,"
                       " \"key\", \"before\", \"after\", reason, hash FROM history"
                       " WHERE id > ? ORDER BY id LIMIT 50000",
                       -1, &read, nullptr);
    sqlite3_prepare_v2(db, "UPDATE history SET hash = ? WHERE id = ?", -1, &write, nullptr);
    for (bool more = true; more;) {
        more = false;
        std::vector<library::HistoryRow> rows;
        sqlite3_bind_int64(read, 1, after);
        while (sqlite3_step(read) == SQLITE_ROW) {
            library::HistoryRow& r = rows.emplace_back();
            r.id = sqlite3_column_int64(read, 0);
            if (sqlite3_column_type(read, 1) != SQLITE_NULL)
                r.dataset_id = sqlite3_column_int64(read, 1);
            r.stamp = {column_text(read, 2), column_text(read, 3), column_text(read, 4),
                       column_text(read, 5), column_text(read, 9)};
            r.key = column_text(read, 6);
            r.before = column_text(read, 7);
            r.after = column_text(read, 8);
            r.hash = column_text(read, 10);
        }
        sqlite3_reset(read);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (library::HistoryRow& r : rows) {
            more = true;
            after = r.id;
            if (r.hash.empty()) {
                r.hash = library::history_hash(previous, r);
                sqlite3_bind_text(write, 1, r.hash.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(write, 2, r.id);
                sqlite3_step(write);
                sqlite3_reset(write);
            }
            previous = r.hash;
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(read);
    sqlite3_finalize(write);
}

// Builds the library once: labels ("NV-07 site 3") and manual detection times set and
// reverted four times go into the history by SQL, then chained, so that the history holds
// 1,000,000 rows (a receipt, a label and eight edits a dataset).
void ensure_library() {
    static bool done = false;
    if (done) return;
    done = true;
    const std::string path = library_path();
    {
        auto lib = library::open_sqlite_library(path);
        library::Filter last;
        last.serial = "NV-19";
        if (lib->list(last).size() == kPerInstrument && history_rows(path) == kHistoryRows) return;
    }
    fs::remove(path);
    fs::remove(path + "-wal");
    fs::remove(path + "-shm");
    {
        auto lib = library::open_sqlite_library(path);
        std::vector<Dataset> batch;
        for (int s = 0; s < kInstruments; ++s)
            for (int k = 0; k < kPerInstrument; ++k) {
                batch.push_back(generated(s, k));
                if (batch.size() == 500) {
                    lib->record(batch, {"generated.txt", "2026-01-01T00:00:00Z"});
                    batch.clear();
                }
            }
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db,
                 "BEGIN;"
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 7)"
                 " INSERT INTO history (dataset_id, changed_at, local_offset, changed_by,"
                 " computer, \"key\", \"before\", \"after\", reason, hash)"
                 " SELECT d.id, '2026-01-02T00:00:00Z', '+01:00', 'bench', 'BENCH-PC',"
                 " 'Fluorescence Detection(Manual)', CASE i % 2 WHEN 0 THEN '' ELSE '2.5' END,"
                 " CASE i % 2 WHEN 0 THEN '2.5' ELSE '' END, 'check', ''"
                 " FROM n, datasets d ORDER BY i, d.id;"
                 "INSERT INTO history (dataset_id, changed_at, local_offset, changed_by,"
                 " computer, \"key\", \"before\", \"after\", reason, hash)"
                 " SELECT id, '2026-01-03T00:00:00Z', '+01:00', 'bench', 'BENCH-PC', 'Label', '',"
                 " serial || ' site ' || (id % 8), '', '' FROM datasets ORDER BY id;"
                 "UPDATE datasets SET label = serial || ' site ' || (id % 8), edited = 1;"
                 "COMMIT;",
                 nullptr, nullptr, nullptr);
    seal_history(db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A weekly download: a 99-dataset capture read and recorded as new (the generator repeats
// some datasets within a download; those are recorded once).
void BM_LibraryImport99(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    const std::string bytes = bench::make_download(99, 225);
    static int round = 0;                                                // on across repetitions
    const long long stamp = static_cast<long long>(std::time(nullptr));  // new in every run
    for (auto _ : state) {
        DownloadState parsed;
        replay_capture(parsed, bytes);
        std::vector<Dataset> datasets = to_datasets(std::move(parsed));
        ++round;
        for (Dataset& d : datasets)
            d.header["Serial"] = "BENCH-" + std::to_string(stamp) + "-" + std::to_string(round);
        const auto recorded = lib->record(datasets, {"bench.txt", ""});
        if (recorded.size() != 99 || !recorded.front().is_new) state.SkipWithError("not new");
    }
}
BENCHMARK(BM_LibraryImport99)->Unit(benchmark::kMillisecond)->Iterations(5);

// One instrument over one year.
void BM_LibraryListFiltered(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    library::Filter f;
    f.serial = "NV-07";
    f.since = "2023-01-01";
    f.until = "2023-12-31";
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->list(f).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LibraryListFiltered)->Unit(benchmark::kMillisecond);

// Text typed into the filter: part of a label or serial, over the whole library.
void BM_LibraryListText(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    library::Filter f;
    f.text = "NV-07 site 3";
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->list(f).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LibraryListText)->Unit(benchmark::kMillisecond);

// The trend of one sampling site over five years.
void BM_LibraryTrendOneLabel(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    library::Filter f;
    f.label = "NV-07 site 3";
    std::size_t points = 0;
    for (auto _ : state) points = lib->trend(f).size();
    state.counters["points"] = double(points);
}
BENCHMARK(BM_LibraryTrendOneLabel)->Unit(benchmark::kMillisecond);

// Opening the library as the Library view does: the ids of all datasets in the view's first
// order, then the figures of its first page of rows.
void BM_LibraryOpenAndListAll(benchmark::State& state) {
    ensure_library();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto lib = library::open_sqlite_library(library_path());
        const std::vector<std::int64_t> ids = lib->list_ids({}, {});
        library::Filter first_page;
        first_page.ids.assign(ids.begin(),
                              ids.begin() + std::min<std::ptrdiff_t>(256, std::ssize(ids)));
        if (lib->list(first_page).size() != first_page.ids.size()) state.SkipWithError("page");
        rows = ids.size();
    }
    state.counters["rows"] = double(rows);
    state.counters["bytes_per_dataset"] =
        double(fs::file_size(library_path())) / double(rows ? rows : 1);
}
BENCHMARK(BM_LibraryOpenAndListAll)->Unit(benchmark::kMillisecond)->Iterations(3);

// Every entry with all its figures (`nivaro-cli library list` without filters).
void BM_LibraryListAllEntries(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->list({}).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LibraryListAllEntries)->Unit(benchmark::kMillisecond)->Iterations(3);

// One dataset's history (the History view, `library history ID`) among 1,000,000 rows.
void BM_LibraryHistoryOneDataset(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->history({54321}).size();
    if (rows != 10) state.SkipWithError("not ten rows");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_LibraryHistoryOneDataset)->Unit(benchmark::kMillisecond);

// `library verify`: the chain of 1,000,000 rows and 100,000 datasets.
void BM_LibraryVerify(benchmark::State& state) {
    ensure_library();
    auto lib = library::open_sqlite_library(library_path());
    for (auto _ : state) {
        const library::Verification v = lib->verify();
        if (!v.problem.empty()) state.SkipWithError(v.problem.c_str());
        state.counters["history_rows"] = double(v.history_rows);
        state.counters["datasets"] = double(v.datasets);
    }
}
BENCHMARK(BM_LibraryVerify)->Unit(benchmark::kMillisecond)->Iterations(1);

// The library at a million datasets: 50 instruments, 20,000 small datasets each (eight samples,
// so that the file stays near a gigabyte), imported as files of 100 datasets the way
// `library import` imports many files. Built once into the bench folder (the time it took kept
// beside it) and reused; labels ("NV-07 site 3") are then set by SQL, outside the history.
constexpr int kMillionInstruments = 50;
constexpr int kMillionPerInstrument = 20000;
constexpr int kDatasetsPerFile = 100;

std::string million_path() {
    const char* dir = std::getenv("NIVARO_BENCH_DIR");
    return (fs::path(dir && *dir ? dir : ".") / "library-1m.sqlite3").string();
}

// Dataset k of instrument s: about eleven a day over five years.
Dataset small_generated(const std::string& serial, int k) {
    Dataset d;
    const int day = k / 11;
    const int year = 2021 + day / 364, doy = day % 364;
    const std::string start = std::to_string(year) + "/" + two(doy / 28 % 12 + 1) + "/" +
                              two(doy % 28 + 1) + " " + two(k % 11 * 2) + ":" + two(k % 60) + ":00";
    d.header = {{"Serial", serial},
                {"Firmware Version", "1.28"},
                {"Calibration", k % 5 == 0 ? "1.6.43" : "1.6.35"},
                {"Time start", start},
                {"Detection E.Coli", std::to_string(3 + k % 9) + ".25"},
                {"E.Coli/100mL", std::to_string(10 + k % 1000)},
                {"T.C./100mL", std::to_string(100 + k % 5000)}};
    d.rows.push_back(Row{"Elapsed_s", "Raw_430", "Raw_610", "Fluo", "Temp", "HeaterDC"});
    for (int i = 0; i < 8; ++i)
        d.rows.push_back(Row{std::to_string(i * 240), std::to_string(3500 - i),
                             std::to_string(3040 - i % 7), std::to_string(380 + (i * k) % 50),
                             "33.1", "1.000"});
    return d;
}

// Imports `count` datasets of the instruments `serial_of(s)` as files of 100 (at most 100
// files in a transaction, as `library import` groups them); seconds taken, and in `cpu` the
// processor's seconds (the machine may be shared).
double import_files(library::Library& lib, int instruments, int per_instrument,
                    const std::function<std::string(int)>& serial_of, double* cpu = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    const std::clock_t cpu_start = std::clock();
    std::vector<Dataset> file;
    int files = 0;
    for (int s = 0; s < instruments; ++s) {
        const std::string serial = serial_of(s);
        for (int k0 = 0; k0 < per_instrument; k0 += kDatasetsPerFile * 100) {
            lib.write_together([&] {
                for (int k = k0; k < std::min(per_instrument, k0 + kDatasetsPerFile * 100);
                     k += kDatasetsPerFile) {
                    file.clear();
                    for (int i = k; i < std::min(per_instrument, k + kDatasetsPerFile); ++i)
                        file.push_back(small_generated(serial, i));
                    lib.record(
                        file, {"file-" + std::to_string(++files) + ".txt", "2026-01-01T00:00:00Z"});
                }
            });
        }
    }
    if (cpu) *cpu = double(std::clock() - cpu_start) / CLOCKS_PER_SEC;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The seconds the million took to import (wall clock and processor), when the library in the
// bench folder is of this schema; else it is built again.
struct MillionImport {
    double seconds = -1;
    double cpu_seconds = 0;
};

MillionImport ensure_million() {
    static MillionImport took;
    if (took.seconds >= 0) return took;
    const std::string path = million_path();
    const std::string mark = std::to_string(library::kSchemaVersion);
    if (std::FILE* f = std::fopen((path + ".imported").c_str(), "r")) {
        char schema[16] = {};
        MillionImport read;
        if (std::fscanf(f, "%15s %lf %lf", schema, &read.seconds, &read.cpu_seconds) == 3 &&
            schema == mark && fs::exists(path))
            took = read;
        std::fclose(f);
        if (took.seconds >= 0) return took;
    }
    for (const char* side : {"", "-wal", "-shm", ".imported"}) fs::remove(path + side);
    {
        auto lib = library::open_sqlite_library(path);
        took.seconds = import_files(
            *lib, kMillionInstruments, kMillionPerInstrument, [](int s) { return "NV-" + two(s); },
            &took.cpu_seconds);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "UPDATE datasets SET label = serial || ' site ' || (id % 8);", nullptr,
                 nullptr, nullptr);
    // A million labels changed at once leave the text index a million deletions to merge,
    // which the imports measured after would pay for: merged now, as time would have.
    sqlite3_exec(db, "INSERT INTO datasets_text (datasets_text) VALUES ('optimize');", nullptr,
                 nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    if (std::FILE* f = std::fopen((path + ".imported").c_str(), "w")) {
        std::fprintf(f, "%s %.3f %.3f\n", mark.c_str(), took.seconds, took.cpu_seconds);
        std::fclose(f);
    }
    return took;
}

// Import cost per dataset into an empty library: 10,000 datasets (one instrument's half year
// each of 20), files of 100.
void BM_LibraryImport10k(benchmark::State& state) {
    const std::string path =
        (fs::path(library_path()).parent_path() / "library-10k.sqlite3").string();
    for (auto _ : state) {
        state.PauseTiming();
        for (const char* side : {"", "-wal", "-shm"}) fs::remove(path + side);
        auto lib = library::open_sqlite_library(path);
        state.ResumeTiming();
        import_files(*lib, 20, 500, [](int s) { return "NV-" + two(s); });
    }
}
BENCHMARK(BM_LibraryImport10k)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Import cost per dataset at a million: 10,000 more datasets (new instruments in every run)
// into the library of a million; the million's own import time as a counter.
void BM_LibraryImportAt1M(benchmark::State& state) {
    const MillionImport million = ensure_million();
    auto lib = library::open_sqlite_library(million_path());
    static int round = 0;
    const long long stamp = static_cast<long long>(std::time(nullptr));
    for (auto _ : state) {
        ++round;
        import_files(*lib, 20, 500, [&](int s) {
            return "BENCH-" + std::to_string(stamp) + "-" + std::to_string(round) + "-" + two(s);
        });
    }
    state.counters["import_1m_s"] = million.seconds;
    state.counters["import_1m_cpu_s"] = million.cpu_seconds;
}
BENCHMARK(BM_LibraryImportAt1M)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Text typed into the Library view's filter, over a million: part of a label or serial.
void BM_Library1MText(benchmark::State& state) {
    ensure_million();
    auto lib = library::open_sqlite_library(million_path());
    library::Filter f;
    f.text = "nv-07 SITE 3";
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->list(f).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Library1MText)->Unit(benchmark::kMillisecond);

// Two characters typed: too short for the text index, the narrow index is scanned.
void BM_Library1MTextShort(benchmark::State& state) {
    ensure_million();
    auto lib = library::open_sqlite_library(million_path());
    library::Filter f;
    f.text = "07";
    std::size_t rows = 0;
    for (auto _ : state) rows = lib->list_ids(f, {}).size();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Library1MTextShort)->Unit(benchmark::kMillisecond);

// The trend of one sampling site over five years, among a million.
void BM_Library1MTrend(benchmark::State& state) {
    ensure_million();
    auto lib = library::open_sqlite_library(million_path());
    library::Filter f;
    f.label = "NV-07 site 3";
    std::size_t points = 0;
    for (auto _ : state) points = lib->trend(f).size();
    state.counters["points"] = double(points);
}
BENCHMARK(BM_Library1MTrend)->Unit(benchmark::kMillisecond);

// The Library view's first page over a million: the ids in the view's first order, then the
// figures of the first 256 rows.
void BM_Library1MFirstPage(benchmark::State& state) {
    ensure_million();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto lib = library::open_sqlite_library(million_path());
        const std::vector<std::int64_t> ids = lib->list_ids({}, {});
        library::Filter first_page;
        first_page.ids.assign(ids.begin(),
                              ids.begin() + std::min<std::ptrdiff_t>(256, std::ssize(ids)));
        if (lib->list(first_page).size() != first_page.ids.size()) state.SkipWithError("page");
        rows = ids.size();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_Library1MFirstPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
