// The library's history: every change a row with who, when, before, after and why, never
// changed; its chain of hashes shows a row or a dataset changed outside the program; a queued
// change keeps its own stamp.
#include <gtest/gtest.h>
#include <sqlite3.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <fstream>
#include <iterator>
#include <regex>

#include "core/library/library_writer.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"
#include "core/platform/user_identity.hpp"
#include "support/library_holder.hpp"
#include "support/sample_download.hpp"
#include "support/scoped_identity.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::library {
namespace {

using testing::TempDir;

using testing::four_datasets;

// Runs SQL on the library file as another tool would, outside the program.
void by_hand(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db) << ": " << sql;
    sqlite3_close(db);
}

class HistoryTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir / "library.sqlite3").string();
    std::vector<Dataset> datasets = four_datasets();
    testing::ScopedIdentity identity{"lab-tech", "PC-7"};
};

TEST_F(HistoryTest, EveryChangeIsARowWithWhoWhenBeforeAfterAndWhy) {
    auto lib = open_sqlite_library(path);
    const std::int64_t id = lib->record(datasets, {"a.txt", ""})[1].id;
    lib->save_edit(id, {key::kLabel, "site 3"}, stamp_now("sample sheet"));
    lib->save_edit(id, {key::kLabel, "site 3"}, stamp_now("again"));  // changes nothing
    lib->save_edit(id, {key::kLabel, "site 3b"});
    lib->save_edit(id, {key::kCalibrationEdit, "1.6.40"}, stamp_now("wrong medium"));
    lib->save_edit(id, calibration_revert(), stamp_now("right medium after all"));
    lib->save_edit(id, calibration_revert());  // already none: nothing
    lib->save_edit(id, {key::kFluoManual, "3.5"});

    struct Want {
        std::string_view key, before, after, reason;
    };
    const Want want[] = {
        {kReceivedKey, "", "a.txt", ""},
        {key::kLabel, "", "site 3", "sample sheet"},
        {key::kLabel, "site 3", "site 3b", ""},
        {key::kCalibrationEdit, "", "1.6.40", "wrong medium"},
        {key::kCalibrationEdit, "1.6.40", "", "right medium after all"},
        {key::kFluoManual, "", "3.5", ""},
    };
    const auto rows = lib->history({id});
    ASSERT_EQ(rows.size(), std::size(want));
    const std::regex utc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"), offset(R"([+-]\d\d:\d\d)");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].dataset_id, id);
        EXPECT_EQ(rows[i].key, want[i].key);
        EXPECT_EQ(rows[i].before, want[i].before);
        EXPECT_EQ(rows[i].after, want[i].after);
        EXPECT_EQ(rows[i].stamp.reason, want[i].reason);
        EXPECT_EQ(rows[i].stamp.changed_by, "lab-tech");
        EXPECT_EQ(rows[i].stamp.computer, "PC-7");
        EXPECT_TRUE(std::regex_match(rows[i].stamp.changed_at, utc)) << rows[i].stamp.changed_at;
        EXPECT_TRUE(std::regex_match(rows[i].stamp.local_offset, offset))
            << rows[i].stamp.local_offset;
        if (i > 0) {
            EXPECT_GT(rows[i].id, rows[i - 1].id);
        }
    }
    // The value in effect of each key is its last row's.
    const auto edits = lib->edits(id);
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_EQ(edits[0].key, key::kLabel);
    EXPECT_EQ(edits[0].value, "site 3b");
    EXPECT_EQ(edits[1].key, key::kFluoManual);
    EXPECT_TRUE(lib->list({}).at(1).edited);
    // The other datasets have their receipt only; the whole history is in order.
    EXPECT_EQ(lib->history({}).size(), 4u + 5u);
    EXPECT_EQ(lib->verify().problem, "");
    EXPECT_THROW(lib->save_edit(id + 100, {key::kLabel, "x"}), LibraryError);
    EXPECT_EQ(lib->history({}).size(), 4u + 5u);
}

// The setting is kept in the library, seen by every program, and its changes are history.
TEST_F(HistoryTest, AskingForAReasonIsASettingOfTheLibrary) {
    auto a = open_sqlite_library(path);
    auto b = open_sqlite_library(path);
    EXPECT_FALSE(b->ask_for_reason());
    a->set_ask_for_reason(true, stamp_now("assessor's finding"));
    EXPECT_TRUE(b->ask_for_reason());
    a->set_ask_for_reason(true, stamp_now());  // no change: no row
    b->set_ask_for_reason(false, stamp_now());
    EXPECT_FALSE(a->ask_for_reason());
    const auto rows = a->history({});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].dataset_id);
    EXPECT_EQ(rows[0].key, kAskReasonKey);
    EXPECT_EQ(rows[0].after, "yes");
    EXPECT_EQ(rows[0].stamp.reason, "assessor's finding");
    EXPECT_EQ(rows[1].before, "yes");
    EXPECT_EQ(rows[1].after, "");
    EXPECT_EQ(a->verify().problem, "");
}

// A change that waited in the queue is written with the stamp it was made with, not with who
// and when the queue is finally written.
TEST_F(HistoryTest, AQueuedChangeKeepsItsOwnStamp) {
    const auto ids = open_sqlite_library(path)->record(datasets, {});
    testing::LibraryHolder other(path);
    LibraryWriter w([p = path] { return open_sqlite_library(p, {50}); }, queue_file_of(path));
    const ChangeStamp made{"2026-01-02T03:04:05Z", "+01:00", "first-user", "PC-1", "typo"};
    EXPECT_FALSE(w.save_edit(datasets[2], ids[2].id, {key::kLabel, "site 9"}, made));
    Dataset fresh = datasets[0];
    fresh.header["Serial"] = "NEW-1";
    EXPECT_FALSE(w.record({fresh}, {"later.txt", ""}, made));
    other.release();
    identity.set_user("second-user");
    ASSERT_TRUE(w.flush()) << w.problem();
    auto lib = open_sqlite_library(path);
    const auto label = lib->history({ids[2].id}).back();
    EXPECT_EQ(label.key, key::kLabel);
    EXPECT_EQ(label.stamp.changed_at, made.changed_at);
    EXPECT_EQ(label.stamp.local_offset, made.local_offset);
    EXPECT_EQ(label.stamp.changed_by, made.changed_by);
    EXPECT_EQ(label.stamp.computer, made.computer);
    EXPECT_EQ(label.stamp.reason, made.reason);
    const auto received = lib->history({*lib->find(fresh)}).at(0);
    EXPECT_EQ(received.key, kReceivedKey);
    EXPECT_EQ(received.stamp.changed_by, "first-user");
    EXPECT_EQ(received.stamp.changed_at, made.changed_at);
    EXPECT_EQ(lib->verify().problem, "");
}

// The lines dropped as damaged on the way in are not among the lines kept: the history says
// so at the first receipt, written at once or from the queue, and never again for a copy.
TEST_F(HistoryTest, DamagedLinesAreARowOfTheFirstReceipt) {
    std::vector<Dataset> damaged = datasets;
    damaged[1].flaws.damaged_lines = 1;
    damaged[2].flaws = {3, true};
    damaged[3].header["Serial"] = "QUEUED-1";
    damaged[3].flaws.damaged_lines = 2;
    auto lib = open_sqlite_library(path);
    const auto ids = lib->record({damaged[0], damaged[1], damaged[2]}, {"a.txt", ""});
    {
        testing::LibraryHolder other(path);
        LibraryWriter w([p = path] { return open_sqlite_library(p, {50}); }, queue_file_of(path));
        EXPECT_FALSE(w.record({damaged[3]}, {"b.txt", ""}));
        other.release();
        ASSERT_TRUE(w.flush()) << w.problem();
    }
    lib->record(damaged, {"again.txt", ""});  // copies: no new rows
    const auto damage_of = [&](std::int64_t id) {
        std::vector<std::string> found;
        for (const HistoryRow& r : lib->history({id}))
            if (r.key == kDamagedKey) found.push_back(r.after);
        return found;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(damage_of(ids[0].id), V{});
    EXPECT_EQ(damage_of(ids[1].id), V{"1 damaged line dropped"});
    EXPECT_EQ(damage_of(ids[2].id),
              V{"its closing line was damaged; closed where the next header began; 3 damaged "
                "lines dropped"});
    EXPECT_EQ(damage_of(*lib->find(damaged[3])), V{"2 damaged lines dropped"});
    EXPECT_EQ(lib->verify().problem, "");
}

// A row or a dataset changed by hand is named by verify: the first one changed.
TEST_F(HistoryTest, VerifyNamesWhatWasChangedOutsideTheProgram) {
    struct Case {
        const char* what;
        std::string sql;
        std::string named;  // part of the problem
    };
    const Case cases[] = {
        {"nothing", "", ""},
        {"a reason", "UPDATE history SET reason = 'other' WHERE id = 6", "history row 6 "},
        {"a value", "UPDATE history SET \"after\" = 'site X' WHERE id = 5", "history row 5 "},
        {"who", "UPDATE history SET changed_by = 'boss' WHERE id = 2", "history row 2 "},
        {"a row removed", "DELETE FROM history WHERE id = 5", "history row 6 "},
        {"a row added",
         "INSERT INTO history SELECT 99, dataset_id, changed_at, local_offset, changed_by,"
         " computer, \"key\", \"before\", \"after\", reason, hash FROM history WHERE id = 6",
         "history row 99 "},
        {"the last edit removed", "DELETE FROM history WHERE id = 7", "dataset 2: the label"},
        {"lines", "UPDATE dataset_lines SET lines = lines || 'x' WHERE dataset_id = 3",
         "dataset 3: its lines"},
        {"a label listed", "UPDATE datasets SET label = 'forged' WHERE id = 1",
         "dataset 1: the label"},
        {"a dataset added",
         "CREATE TEMP TABLE copy AS SELECT * FROM datasets WHERE id = 1;"
         "UPDATE copy SET id = 50, serial = 'X';"
         "INSERT INTO datasets SELECT * FROM copy;"
         "INSERT INTO dataset_lines SELECT 50, lines FROM dataset_lines WHERE dataset_id = 1",
         "dataset 50 was added"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = (dir / (std::string(c.what) + ".sqlite3")).string();
        {
            auto lib = open_sqlite_library(file);
            const auto ids = lib->record(datasets, {"a.txt", ""});                  // rows 1-4
            lib->save_edit(ids[1].id, {key::kLabel, "site 3"});                     // row 5
            lib->save_edit(ids[1].id, {key::kLabel, "site 4"}, stamp_now("typo"));  // 6
            lib->save_edit(ids[1].id, {key::kLabel, "site 5"});                     // 7
        }
        if (!c.sql.empty()) by_hand(file, c.sql);
        const Verification v = open_sqlite_library(file)->verify();
        if (c.named.empty()) {
            EXPECT_EQ(v.problem, "");
            EXPECT_EQ(v.history_rows, 7u);
            EXPECT_EQ(v.datasets, 4u);
        } else {
            EXPECT_NE(v.problem.find(c.named), std::string::npos) << v.problem;
        }
    }
}

#ifndef _WIN32  // a forked child killed mid-edit
// Edits one dataset over and over until it is killed: each edit and its history row are
// there together or not at all, so the chain and the label listed agree with the history.
TEST_F(HistoryTest, KilledWhileEditingLeavesEachChangeWithItsRowOrNeither) {
    const std::int64_t id = open_sqlite_library(path)->record(datasets, {})[1].id;
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_fds[0]);
        auto lib = open_sqlite_library(path);
        for (int round = 1;; ++round) {
            lib->save_edit(id, {key::kLabel, "round " + std::to_string(round)}, stamp_now("r"));
            lib->save_edit(id, {key::kFluoManual, round % 2 ? "2.5" : "0"});
            if (write(pipe_fds[1], &round, sizeof round) != sizeof round) _exit(1);
        }
    }
    close(pipe_fds[1]);
    int committed = 0;
    while (committed < 20) ASSERT_EQ(read(pipe_fds[0], &committed, sizeof committed), 4);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipe_fds[0]);
    EXPECT_TRUE(WIFSIGNALED(status));

    auto lib = open_sqlite_library(path);
    EXPECT_EQ(lib->verify().problem, "");
    const auto rows = lib->history({id});
    std::size_t labels = 0;
    for (const HistoryRow& r : rows) labels += r.key == key::kLabel;
    EXPECT_GE(labels, static_cast<std::size_t>(committed));
    EXPECT_EQ(lib->list({}).at(1).label, "round " + std::to_string(labels));
}
#endif

TEST_F(HistoryTest, TheIdentityComesFromTheSystemUnlessATestSetsIt) {
    platform::stand_in_for_identity(nullptr);
    const platform::UserIdentity system = platform::current_identity();
    EXPECT_EQ(system.user, platform::os::current_identity().user.empty()
                               ? "unknown"
                               : platform::os::current_identity().user);
    EXPECT_FALSE(system.computer.empty());
    const platform::UserIdentity blank{"", ""};
    platform::stand_in_for_identity(&blank);
    EXPECT_EQ(platform::current_identity().user, "unknown");
    EXPECT_EQ(platform::current_identity().computer, "unknown");
}

}  // namespace
}  // namespace nivaro::library
