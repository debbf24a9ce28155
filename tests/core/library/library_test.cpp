// The library on a temporary database: identity, edits, lists, damage and interruption.
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

#include "core/library/dataset_identity.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/link/capture.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/stream_parser.hpp"
#include "support/sample_download.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::library {
namespace {

using testing::TempDir;

using testing::four_datasets;

std::string integrity(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    std::string out;
    if (sqlite3_step(s) == SQLITE_ROW)
        out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

Filter by(std::string Filter::*field, std::string value) {
    Filter f;
    f.*field = std::move(value);
    return f;
}

Filter by_ids(std::vector<std::int64_t> ids) {
    Filter f;
    f.ids = std::move(ids);
    return f;
}

class LibraryTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir / "library.sqlite3").string();
    std::vector<Dataset> datasets = four_datasets();
};

TEST_F(LibraryTest, LinesGiveTheDatasetBackWithoutTheUsersKeys) {
    for (Dataset d : datasets) {
        const Dataset received = d;
        d.header[std::string(key::kLabel)] = "site 3";
        d.header[std::string(key::kFluoManual)] = "2.5";
        const std::string lines = dataset_lines(d);
        EXPECT_EQ(lines, dataset_lines(received));
        const Dataset back = dataset_from_lines(lines);
        EXPECT_EQ(back.header, received.header);
        EXPECT_EQ(back.rows, received.rows);
    }
    // A dataset whose rows were all dropped keeps its header.
    Dataset empty{{{"Serial", "S1"}, {"Time start", "2024/01/02 03:04:05"}}, {}};
    EXPECT_EQ(dataset_from_lines(dataset_lines(empty)).header, empty.header);
}

TEST_F(LibraryTest, StartKeys) {
    const std::pair<std::string, std::string> cases[] = {
        {"2024/05/17 15:59:02", "2024-05-17 15:59:02"},
        {"2024-05-17 15:59", "2024-05-17 15:59:00"},
        {"2024/05/17", "2024-05-17 00:00:00"},
        {"17/05/2024 15:59", ""},
        {"", ""},
        {"2024/05-17 1", ""},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(start_key(in), want) << in;
    EXPECT_EQ(utc_text(0), "1970-01-01T00:00:00Z");
    EXPECT_EQ(utc_text(1716204722), "2024-05-20T11:32:02Z");
    EXPECT_EQ(utc_text(951782400), "2000-02-29T00:00:00Z");
}

TEST_F(LibraryTest, ReceivingAgainAddsNoCopyAndTellsNewFromKnown) {
    auto lib = open_sqlite_library(path);
    const auto first = lib->record({datasets[0], datasets[1]}, {"a.txt", "2024-05-20T10:00:00Z"});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first[0].is_new && first[1].is_new);
    const auto second = lib->record(datasets, {"b.txt", "2024-05-27T10:00:00Z"});
    ASSERT_EQ(second.size(), 4u);
    EXPECT_FALSE(second[0].is_new);
    EXPECT_FALSE(second[1].is_new);
    EXPECT_TRUE(second[2].is_new && second[3].is_new);
    EXPECT_EQ(second[0].id, first[0].id);
    EXPECT_EQ(lib->list({}).size(), 4u);
    // Same serial and start time, other lines: another dataset.
    Dataset changed = datasets[0];
    changed.rows.pop_back();
    EXPECT_TRUE(lib->record({changed}, {})[0].is_new);
    const auto listed = lib->list({});
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].source_file, "a.txt");  // the first source
    EXPECT_EQ(listed[0].downloaded_at, "2024-05-20T10:00:00Z");
    // First seen without a file (from the library itself): the first file named becomes its
    // source, later ones do not.
    const auto source_of = [&](std::int64_t id) {
        for (const Entry& e : lib->list({}))
            if (e.id == id) return e.source_file;
        return std::string("(missing)");
    };
    const std::int64_t changed_id = lib->find(changed).value();
    EXPECT_EQ(source_of(changed_id), "");
    lib->record({changed}, {"c.txt", "2024-06-01T10:00:00Z"});
    lib->record({changed}, {"d.txt", "2024-06-02T10:00:00Z"});
    EXPECT_EQ(source_of(changed_id), "c.txt");
}

// The schema version and the names of the indexes made by the migrations.
std::string schema_of(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr);
    std::string out = "version ";
    if (sqlite3_step(s) == SQLITE_ROW) out += std::to_string(sqlite3_column_int(s, 0)) + ": ";
    sqlite3_finalize(s);
    sqlite3_prepare_v2(db,
                       "SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"
                       " ORDER BY name",
                       -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        out += reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) + std::string(" ");
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

// Turns a current library back into what `version` left (its indexes and columns, its version).
void downgrade(const std::string& path, int version) {
    // Version 6 searched texts by a scan of their narrow index.
    const std::string back_to_6 =
        "DROP TRIGGER datasets_text_insert;"
        "DROP TRIGGER datasets_text_delete;"
        "DROP TRIGGER datasets_text_update;"
        "DROP TABLE datasets_text;";
    // Version 5 kept one row per dataset and key: the value in effect.
    const std::string back_to_5 =
        back_to_6 +
        "CREATE TABLE edits ("
        "  dataset_id INTEGER NOT NULL REFERENCES datasets (id) ON DELETE CASCADE,"
        "  edit_key TEXT NOT NULL,"
        "  value TEXT NOT NULL,"
        "  changed_at TEXT NOT NULL,"
        "  PRIMARY KEY (dataset_id, edit_key));"
        "INSERT INTO edits SELECT dataset_id, \"key\", \"after\", changed_at FROM history"
        " WHERE id IN (SELECT max(id) FROM history WHERE dataset_id IS NOT NULL"
        " GROUP BY dataset_id, \"key\") AND \"key\" <> 'Received' AND \"after\" <> '';"
        "DROP TABLE history;"
        "DELETE FROM marks WHERE name = 'ask for a reason';";
    const std::string back_to_4 = back_to_5 + "DROP TABLE limits;";
    const std::string back_to_3 = back_to_4 + "DROP TABLE marks;";
    const std::string back_to_2 = back_to_3 +
                                  "DROP INDEX datasets_by_text;"
                                  "DROP INDEX datasets_in_view_order;"
                                  "CREATE INDEX datasets_by_label ON datasets (label, start_key);";
    const std::string back_to_1 = back_to_2 +
                                  "DROP INDEX datasets_in_order;"
                                  "CREATE INDEX datasets_by_start ON datasets (start_key);"
                                  "ALTER TABLE datasets DROP COLUMN source_file;"
                                  "ALTER TABLE datasets DROP COLUMN downloaded_at;";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db,
                           ((version == 1   ? back_to_1
                             : version == 2 ? back_to_2
                             : version == 3 ? back_to_3
                             : version == 4 ? back_to_4
                             : version == 5 ? back_to_5
                                            : back_to_6) +
                            "PRAGMA user_version = " + std::to_string(version))
                               .c_str(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A library of an older version is brought up to date when opened, in place, its datasets,
// sources and edits kept: version 1 had no first source on the dataset's row, version 2 no
// text index or index in the view's order, version 3 no marks (a library that holds datasets
// had its first start), version 4 no limits, version 5 no history (its edits in effect and
// each dataset's receipt become the first rows, by a user not known, at the times the library
// kept, chained), version 6 no index of the texts' pieces (the labels already there are found).
TEST_F(LibraryTest, OlderLibrariesAreBroughtUpToDate) {
    const std::string current = [&] {
        EXPECT_FALSE(open_sqlite_library(path)->saved_downloads_imported());
        return schema_of(path);
    }();
    EXPECT_EQ(current.rfind("version " + std::to_string(kSchemaVersion) + ":", 0), 0u) << current;
    for (const int version : {1, 2, 3, 4, 5, 6}) {
        SCOPED_TRACE(version);
        const std::string old = (dir / ("v" + std::to_string(version) + ".sqlite3")).string();
        std::int64_t id = 0;
        {
            auto lib = open_sqlite_library(old);
            lib->record(datasets, {"", "2024-05-19T10:00:00Z"});
            id = lib->record(datasets, {"a.txt", "2024-05-20T10:00:00Z"})[2].id;
            lib->record(datasets, {"b.txt", "2024-05-21T10:00:00Z"});
            lib->save_edit(id, {key::kLabel, "site 3"});
        }
        downgrade(old, version);
        auto lib = open_sqlite_library(old);
        const auto all = lib->list({});
        ASSERT_EQ(all.size(), 4u);
        for (const Entry& e : all) {
            EXPECT_EQ(e.source_file, "a.txt");
            EXPECT_EQ(e.downloaded_at, "2024-05-20T10:00:00Z");
            EXPECT_EQ(e.edited, e.id == id);
        }
        EXPECT_EQ(text_or_empty(lib->dataset(id)->header, key::kLabel), "site 3");
        const auto labelled = lib->list(by(&Filter::text, "SITE 3"));
        ASSERT_EQ(labelled.size(), 1u);
        EXPECT_EQ(labelled[0].id, id);
        EXPECT_EQ(lib->list_ids({}, {}).size(), 4u);
        // Marked by the move to version 4; from then on the mark is kept as it was.
        EXPECT_EQ(lib->saved_downloads_imported(), version < 4);
        const auto rows = lib->history({id});
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].key, kReceivedKey);
        // A library of version 6 kept its own history: the receipt of the first record, which
        // had no file, by this user.
        const bool history_made = version < 6;
        EXPECT_EQ(rows[0].after, history_made ? "a.txt" : "");
        EXPECT_EQ(rows[1].key, key::kLabel);
        EXPECT_EQ(rows[1].after, "site 3");
        for (const HistoryRow& r : rows) {
            if (!history_made) continue;
            EXPECT_EQ(r.stamp.changed_by, "unknown");
            EXPECT_EQ(r.stamp.computer, "unknown");
            EXPECT_EQ(r.stamp.changed_at.size(), 20u) << r.stamp.changed_at;
        }
        EXPECT_EQ(lib->history({}).size(), 5u);  // four receipts, one edit
        EXPECT_EQ(lib->verify().problem, "");
        lib.reset();
        EXPECT_EQ(schema_of(old), current);
        EXPECT_EQ(integrity(old), "ok");
    }
}

// Runs `fn(i)` on `n` threads let go at once; the texts of what each threw, "" when nothing.
// The start gate is a mutex and a condition variable: MinGW's std::latch can miss its wake-up
// (its atomic wait has no futex there), which left a thread waiting for ever under load.
std::vector<std::string> at_once(int n, const std::function<void(int)>& fn) {
    std::vector<std::string> failures(static_cast<std::size_t>(n));
    std::mutex gate;
    std::condition_variable all_arrived;
    int arrived = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock lock(gate);
                if (++arrived == n) all_arrived.notify_all();
                all_arrived.wait(lock, [&] { return arrived == n; });
            }
            try {
                fn(i);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(i)] = e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    return failures;
}

// Two programs opening one library at once, each on its own connection: the one that creates
// or migrates it reads the version inside its write transaction, so the other finds the work
// done instead of doing it again ("table datasets already exists", "no such index").
TEST_F(LibraryTest, TwoProgramsCreateOrMigrateOneLibraryAtOnce) {
    open_sqlite_library(path);
    const std::string current = schema_of(path);
    for (const int version : {0, 2, 4, 5}) {
        for (int round = 0; round < 8; ++round) {
            SCOPED_TRACE("version " + std::to_string(version) + ", round " + std::to_string(round));
            const std::string file =
                (dir / ("v" + std::to_string(version) + "-" + std::to_string(round) + ".sqlite3"))
                    .string();
            if (version > 0) {
                open_sqlite_library(file)->record(datasets, {"a.txt", ""});
                downgrade(file, version);
            }
            const auto failures = at_once(2, [&](int) { open_sqlite_library(file)->list({}); });
            EXPECT_EQ(failures, std::vector<std::string>(2)) << failures[0] << failures[1];
            EXPECT_EQ(schema_of(file), current);
            EXPECT_EQ(open_sqlite_library(file)->list({}).size(), version > 0 ? 4u : 0u);
            // Migrated once: each dataset's receipt once in the history.
            EXPECT_EQ(open_sqlite_library(file)->history({}).size(), version > 0 ? 4u : 0u);
        }
    }
}

// Two writers at once, each on its own connection: every change takes the write lock at its
// start (BEGIN IMMEDIATE), so the other waits for it instead of failing halfway when its
// snapshot turns stale (a deferred BEGIN reads first, then cannot write). The history's chain
// stays one line: each row follows the last one committed.
TEST_F(LibraryTest, TwoWritersAtOnceBothSucceed) {
    open_sqlite_library(path);
    constexpr int kRounds = 60;
    const auto failures = at_once(2, [&](int writer) {
        auto lib = open_sqlite_library(path);
        for (int round = 0; round < kRounds; ++round) {
            std::vector<Dataset> batch = datasets;
            for (Dataset& d : batch)
                d.header["Serial"] = "W" + std::to_string(writer) + "-" + std::to_string(round);
            const auto ids = lib->record(batch, {"w" + std::to_string(writer), ""});
            lib->save_edit(ids[1].id, {key::kLabel, "writer " + std::to_string(writer)});
        }
    });
    EXPECT_EQ(failures, std::vector<std::string>(2)) << failures[0] << failures[1];
    auto lib = open_sqlite_library(path);
    EXPECT_EQ(lib->list({}).size(), 2u * kRounds * 4);
    EXPECT_EQ(lib->list(by(&Filter::label, "writer 1")).size(), std::size_t(kRounds));
    EXPECT_EQ(lib->history({}).size(), 2u * kRounds * 5);  // four receipts and a label a round
    EXPECT_EQ(lib->verify().problem, "");
    EXPECT_EQ(integrity(path), "ok");
}

TEST_F(LibraryTest, SummaryFiguresAreThoseOfTheResultsTable) {
    auto lib = open_sqlite_library(path);
    lib->record(datasets, {});
    const auto all = lib->list({});
    ASSERT_EQ(all.size(), 4u);
    const Entry& e = all[1];  // dataset 2: E.Coli TC Fresh Water
    EXPECT_EQ(e.serial, "NV23-00412");
    EXPECT_EQ(e.start_time, "2024/05/18 10:42:02");
    EXPECT_EQ(e.start_key, "2024-05-18 10:42:02");
    EXPECT_EQ(e.type, "E.Coli TC Fresh Water");
    EXPECT_FALSE(e.ecoli_count.empty());
    EXPECT_FALSE(e.edited);
    EXPECT_EQ(all[0].type.find("Enterococci") != std::string::npos, !all[0].entero_count.empty());
}

TEST_F(LibraryTest, EditsAreKeptAppliedAndRemovedByRevert) {
    std::int64_t id = 0;
    {
        auto lib = open_sqlite_library(path);
        id = lib->record(datasets, {})[1].id;
        lib->save_edit(id, {key::kLabel, "site 3"});
        lib->save_edit(id, {key::kFluoManual, "3.2833333333333332"});
        lib->save_edit(id, {key::kLabel, "site 3b"});  // a later label replaces it
    }
    auto lib = open_sqlite_library(path);  // as after a restart
    const auto edits = lib->edits(id);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].key, key::kLabel);
    EXPECT_EQ(edits[0].value, "site 3b");
    const auto d = lib->dataset(id);
    ASSERT_TRUE(d);
    EXPECT_EQ(text_or_empty(d->header, key::kLabel), "site 3b");
    Entry e = lib->list(by_ids({id})).at(0);
    EXPECT_TRUE(e.edited);
    EXPECT_EQ(e.label, "site 3b");
    EXPECT_EQ(e.fluo_detection, "3.28");
    // Receiving it again keeps the edits.
    EXPECT_FALSE(lib->record({datasets[1]}, {})[0].is_new);
    EXPECT_EQ(lib->edits(id).size(), 2u);
    // Reverting removes the manual time; the label stays (it cannot be cleared).
    lib->save_edit(id, manual_detection_revert(SignalKind::Fluorescence));
    EXPECT_EQ(lib->edits(id).size(), 1u);
    e = lib->list(by_ids({id})).at(0);
    EXPECT_NE(e.fluo_detection, "3.28");
    EXPECT_TRUE(e.edited);
    EXPECT_THROW(lib->save_edit(id, {key::kSerial, "x"}), std::invalid_argument);
}

TEST_F(LibraryTest, FiltersAndTrend) {
    auto lib = open_sqlite_library(path);
    const auto ids = lib->record(datasets, {});
    lib->save_edit(ids[0].id, {key::kLabel, "Site 3 inlet"});
    lib->save_edit(ids[2].id, {key::kLabel, "site 3 outlet"});
    lib->save_edit(ids[3].id, {key::kLabel, "100%_done"});
    auto count = [&](Filter f) { return lib->list(f).size(); };
    EXPECT_EQ(count(by(&Filter::label, "site 3")), 2u);  // ASCII case does not matter
    EXPECT_EQ(count(by(&Filter::label, "%")), 1u);       // LIKE's wildcards are plain text
    EXPECT_EQ(count(by(&Filter::label, "_")), 1u);
    EXPECT_EQ(count(by(&Filter::serial, "NV23-00412")), 4u);
    EXPECT_EQ(count(by(&Filter::serial, "NV23")), 0u);
    EXPECT_EQ(count(by(&Filter::text, "NV23")), 4u);
    EXPECT_EQ(count(by(&Filter::since, "2024-05-18")), 3u);
    EXPECT_EQ(count(by(&Filter::until, "2024-05-18")), 2u);
    EXPECT_EQ(count([] {
                  Filter f;
                  f.since = "2024-05-18";
                  f.until = "2024-05-19";
                  return f;
              }()),
              2u);
    EXPECT_EQ(count(by_ids({ids[3].id, ids[0].id, ids[0].id})), 2u);
    const auto points = lib->trend(by(&Filter::label, "site 3"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].label, "Site 3 inlet");
    EXPECT_LT(points[0].start_key, points[1].start_key);
    for (const auto& p : points) EXPECT_FALSE(std::isnan(p.count));
}

// Texts are found as parts of the label or serial whatever their length: three characters and
// more through the index of their pieces, kept in step as labels change, fewer by a scan;
// ASCII's case does not matter and no other's does, as before the index.
TEST_F(LibraryTest, TextFiltersFindPartsThroughTheIndexAndWithout) {
    auto lib = open_sqlite_library(path);
    const auto ids = lib->record(datasets, {});
    lib->save_edit(ids[0].id, {key::kLabel, "Ärger \"Brunnen\" 7"});
    lib->save_edit(ids[1].id, {key::kLabel, "ärger am Teich"});
    lib->save_edit(ids[2].id, {key::kLabel, "Teich 2"});
    auto found = [&](std::string Filter::*field, const std::string& text) {
        std::set<std::int64_t> out;
        std::size_t with_count = 0;
        for (const Entry& e : lib->list(by(field, text))) {
            out.insert(e.id);
            with_count += !std::isnan(e.count_value) && !e.start_key.empty();
        }
        EXPECT_EQ(lib->list_ids(by(field, text), {}).size(), out.size()) << text;
        EXPECT_EQ(lib->trend(by(field, text)).size(), with_count) << text;
        return out;
    };
    using Ids = std::set<std::int64_t>;
    const Ids none;
    struct Case {
        std::string Filter::*field;
        std::string text;
        Ids want;
    };
    const Case cases[] = {
        {&Filter::label, "TEICH", {ids[1].id, ids[2].id}},
        {&Filter::text, "teich 2", {ids[2].id}},
        {&Filter::label, "Ärg", {ids[0].id}},  // not ärger: no case but ASCII's
        {&Filter::label, "ärger", {ids[1].id}},
        {&Filter::label, "\"Brunnen\"", {ids[0].id}},
        {&Filter::label, "n\" 7", {ids[0].id}},
        {&Filter::label, "Brunnen Teich", none},
        {&Filter::text, "v23-0041", {ids[0].id, ids[1].id, ids[2].id, ids[3].id}},
        {&Filter::label, "7", {ids[0].id}},  // shorter than a piece: a scan
        {&Filter::label, "h ", {ids[2].id}},
        {&Filter::text, "00", {ids[0].id, ids[1].id, ids[2].id, ids[3].id}},
        {&Filter::label, "Ä", {ids[0].id}},  // one character of two bytes
    };
    for (const Case& c : cases) EXPECT_EQ(found(c.field, c.text), c.want) << c.text;
    // A changed label is found by its new text, no longer by the old.
    lib->save_edit(ids[2].id, {key::kLabel, "Weiher 2"});
    EXPECT_EQ(found(&Filter::label, "Teich"), Ids{ids[1].id});
    EXPECT_EQ(found(&Filter::label, "weiher"), Ids{ids[2].id});
    lib->save_edit(ids[2].id, {key::kLabel, ""});
    EXPECT_EQ(found(&Filter::label, "weiher"), none);
    EXPECT_EQ(integrity(path), "ok");
}

// A saved download is marked as imported as it was: the same path changed since (another size
// or modification time) is not; marking the whole folder imported forgets the files' marks.
TEST_F(LibraryTest, SavedDownloadsAreMarkedImportedAsTheyWere) {
    auto lib = open_sqlite_library(path);
    const SavedDownloadMark file{"/d/a b.txt", 1200, "2024-05-20T10:00:00Z"};
    EXPECT_FALSE(lib->saved_download_imported(file));
    lib->mark_saved_download_imported(file);
    lib->mark_saved_download_imported(file);
    EXPECT_TRUE(lib->saved_download_imported(file));
    EXPECT_TRUE(open_sqlite_library(path)->saved_download_imported(file));
    EXPECT_FALSE(lib->saved_download_imported({file.path, 1201, file.modified}));
    EXPECT_FALSE(lib->saved_download_imported({file.path, file.size, "2024-05-20T10:00:01Z"}));
    EXPECT_FALSE(lib->saved_download_imported({"/d/a", file.size, file.modified}));
    EXPECT_FALSE(lib->saved_downloads_imported());
    lib->mark_saved_downloads_imported();
    EXPECT_TRUE(lib->saved_downloads_imported());
    EXPECT_FALSE(lib->saved_download_imported(file));
}

// Ids in the order of any column, either way, as the Library table sorted in memory before:
// ties follow the start (the start time as written when it is no date), the instrument, the
// id; datasets without a count come after every count.
TEST_F(LibraryTest, IdsComeInTheOrderOfAnyColumnEitherWay) {
    auto lib = open_sqlite_library(path);
    Dataset unset = datasets[1];
    unset.header["Time start"] = "clock unset";
    unset.header["Serial"] = "NV00-00001";
    unset.header.erase(std::string(key::kCountEc));  // and no count
    unset.header.erase(std::string(key::kCountTc));
    auto ids = lib->record({datasets[0], datasets[1], unset}, {"b.txt", ""});
    for (const Recorded& r : lib->record({datasets[2], datasets[3]}, {"a.txt", ""}))
        ids.push_back(r);
    lib->save_edit(ids[0].id, {key::kLabel, "b"});
    lib->save_edit(ids[2].id, {key::kLabel, "b"});
    lib->save_edit(ids[3].id, {key::kLabel, "a"});
    const std::vector<Entry> entries = lib->list({});
    ASSERT_EQ(entries.size(), 5u);
    ASSERT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const Entry& e) { return std::isnan(e.count_value); }),
              1);

    using Compare = std::function<int(const Entry&, const Entry&)>;
    const auto text = [](std::string Entry::*field) -> Compare {
        return [field](const Entry& a, const Entry& b) { return (a.*field).compare(b.*field); };
    };
    const auto start = [](const Entry& e) -> const std::string& {
        return e.start_key.empty() ? e.start_time : e.start_key;
    };
    const std::pair<SortColumn, Compare> columns[] = {
        {SortColumn::Serial, text(&Entry::serial)},
        {SortColumn::Start,
         [&](const Entry& a, const Entry& b) { return start(a).compare(start(b)); }},
        {SortColumn::Label, text(&Entry::label)},
        {SortColumn::Type, text(&Entry::type)},
        {SortColumn::Calibration, text(&Entry::calibration)},
        {SortColumn::FluoDetection, text(&Entry::fluo_detection)},
        {SortColumn::AbsDetection, text(&Entry::abs_detection)},
        {SortColumn::Count,
         [](const Entry& a, const Entry& b) {
             const bool na = std::isnan(a.count_value), nb = std::isnan(b.count_value);
             if (na || nb) return int(na) - int(nb);
             return int(b.count_value < a.count_value) - int(a.count_value < b.count_value);
         }},
        {SortColumn::Edited,
         [](const Entry& a, const Entry& b) { return int(a.edited) - int(b.edited); }},
        {SortColumn::Source, text(&Entry::source_file)}};
    for (const auto& [column, compare] : columns)
        for (const bool descending : {false, true}) {
            std::vector<Entry> sorted = entries;
            std::sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
                int c = compare(a, b);
                if (c == 0) c = start(a).compare(start(b));
                if (c == 0) c = a.serial.compare(b.serial);
                if (c == 0) c = int(b.id < a.id) - int(a.id < b.id);
                return descending ? c > 0 : c < 0;
            });
            std::vector<std::int64_t> want;
            for (const Entry& e : sorted) want.push_back(e.id);
            EXPECT_EQ(lib->list_ids({}, {column, descending}), want)
                << "column " << int(column) << (descending ? " descending" : "");
        }

    EXPECT_EQ(lib->list_ids(by(&Filter::text, "B"), {SortColumn::Start, true}),
              (std::vector<std::int64_t>{ids[2].id, ids[0].id}));
    EXPECT_THROW(lib->list_ids(by_ids({ids[0].id}), {}), std::invalid_argument);
}

TEST_F(LibraryTest, HostileTextStaysText) {
    auto lib = open_sqlite_library(path);
    Dataset d = datasets[0];
    const std::string hostile = "x'); DROP TABLE datasets; --\"\\%_";
    d.header["Serial"] = hostile;
    d.header["Time start"] = hostile;
    const auto id = lib->record({d}, {hostile, ""})[0].id;
    lib->save_edit(id, {key::kLabel, hostile});
    const auto e = lib->list(by(&Filter::serial, hostile)).at(0);
    EXPECT_EQ(e.serial, hostile);
    EXPECT_EQ(e.label, hostile);
    EXPECT_EQ(e.source_file, hostile);
    EXPECT_EQ(lib->list(by(&Filter::label, hostile)).size(), 1u);
    EXPECT_EQ(integrity(path), "ok");
}

TEST_F(LibraryTest, DamagedNewerOrForeignFilesAreRefusedAndLeftAlone) {
    const std::string junk = "this is not a database, it is a note\n" + std::string(5000, 'x');
    { std::ofstream(path, std::ios::binary) << junk; }
    try {
        open_sqlite_library(path);
        FAIL() << "a damaged file was opened";
    } catch (const LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::read_file(path), junk);

    const std::string newer = (dir / "newer.sqlite3").string();
    {
        sqlite3* db = nullptr;
        sqlite3_open(newer.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x); PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::string before = testing::read_file(newer);
    try {
        open_sqlite_library(newer);
        FAIL() << "a newer library was opened";
    } catch (const LibraryError& e) {
        EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
    }
    EXPECT_EQ(testing::read_file(newer), before);

    const std::string foreign = (dir / "foreign.sqlite3").string();
    {
        sqlite3* db = nullptr;
        sqlite3_open(foreign.c_str(), &db);
        sqlite3_exec(db, "CREATE TABLE t (x)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    EXPECT_THROW(open_sqlite_library(foreign), LibraryError);
}

TEST_F(LibraryTest, TwoConnectionsShareTheLibrary) {
    auto a = open_sqlite_library(path);
    auto b = open_sqlite_library(path);
    const auto id = a->record(datasets, {})[0].id;
    b->save_edit(id, {key::kLabel, "from b"});
    EXPECT_EQ(a->list(by(&Filter::label, "from b")).size(), 1u);
    EXPECT_EQ(b->list({}).size(), 4u);
}

#ifndef _WIN32  // a forked child killed mid-import
TEST_F(LibraryTest, KilledDuringImportsKeepsEveryCommittedChange) {
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        auto lib = open_sqlite_library(path);
        for (int round = 0;; ++round) {
            std::vector<Dataset> batch = datasets;
            for (Dataset& d : batch) d.header["Serial"] = "K" + std::to_string(round);
            const auto ids = lib->record(batch, {"round", ""});
            lib->save_edit(ids[0].id, {key::kLabel, "round " + std::to_string(round)});
            const int done = round + 1;
            if (write(pipe_fds[1], &done, sizeof done) != sizeof done) _exit(1);
        }
    }
    close(pipe_fds[1]);
    int committed = 0;
    while (committed < 5) ASSERT_EQ(read(pipe_fds[0], &committed, sizeof committed), 4);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(integrity(path), "ok");
    auto lib = open_sqlite_library(path);
    const auto all = lib->list({});
    EXPECT_GE(all.size(), static_cast<std::size_t>(committed) * 4);
    EXPECT_EQ(all.size() % 4, 0u);  // whole imports only
    std::set<std::string> labels;
    for (const Entry& e : all) labels.insert(e.label);
    for (int r = 0; r < committed; ++r)
        EXPECT_TRUE(labels.count("round " + std::to_string(r))) << r;
    // Each change with its history row or neither: every receipt and label in the history,
    // the chain whole, the labels listed those of the history.
    std::size_t receipts = 0, label_rows = 0;
    for (const HistoryRow& r : lib->history({})) {
        receipts += r.key == kReceivedKey;
        label_rows += r.key == key::kLabel;
    }
    EXPECT_EQ(receipts, all.size());
    EXPECT_EQ(label_rows, labels.size() - (labels.count("") ? 1 : 0));
    EXPECT_EQ(lib->verify().problem, "");
}
#endif

TEST_F(LibraryTest, TheLibraryLivesBesideTheSavedDownloads) {
    const testing::ScopedDataHome data_home(dir.path().string());
    EXPECT_EQ(link::library_file(),
              (dir.path() / testing::kDataSubfolder / "library.sqlite3").string());
    EXPECT_EQ(std::filesystem::path(link::saved_downloads_folder()).parent_path(),
              std::filesystem::path(link::library_file()).parent_path());
    {
        auto lib = open_user_library();
        lib->record(datasets, {});
    }
    EXPECT_TRUE(std::filesystem::exists(link::library_file()));
}

}  // namespace
}  // namespace nivaro::library
