// Changes the library cannot take (held by another program, damaged): queued beside it, kept
// across a restart, written in order once it answers, never overtaken by a newer change.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/library/library_writer.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"
#include "support/library_holder.hpp"
#include "support/sample_download.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::library {
namespace {

namespace fs = std::filesystem;
using testing::LibraryHolder;
using testing::TempDir;

using testing::four_datasets;

class LibraryWriterTest : public ::testing::Test {
  protected:
    TempDir dir;
    std::string path = (dir / "library.sqlite3").string();
    std::vector<Dataset> datasets = four_datasets();

    // A program's writer: a write waits a moment for another program, not ten seconds.
    LibraryWriter writer() {
        return LibraryWriter([p = path] { return open_sqlite_library(p, {50}); },
                             queue_file_of(path));
    }
    std::string label_of(const Dataset& d) {
        auto lib = open_sqlite_library(path);
        const auto id = lib->find(d);
        if (!id) return "(not in the library)";
        return std::string(text_or_empty(lib->dataset(*id)->header, key::kLabel));
    }
};

TEST_F(LibraryWriterTest, TheQueueLivesBesideTheLibrary) {
    EXPECT_EQ(queue_file_of((dir / "library.sqlite3").string()),
              (dir / "library-queue.sqlite3").string());
}

// Held by another program: the datasets and an edit of one of them are queued, kept across a
// restart (a new writer), and written once the library answers, with the right marks.
TEST_F(LibraryWriterTest, WhatABusyLibraryCannotTakeIsQueuedAndWrittenLater) {
    open_sqlite_library(path)->record({datasets[0]}, {"old.txt", ""});
    LibraryHolder other(path);
    {
        LibraryWriter w = writer();
        EXPECT_FALSE(w.record(datasets, {"new.txt", "2024-05-20T10:00:00Z"}));
        EXPECT_NE(w.problem().find("another program holds it"), std::string::npos) << w.problem();
        EXPECT_FALSE(w.save_edit(datasets[1], std::nullopt, {key::kLabel, "site 3"}));
        EXPECT_FALSE(w.flush());
        const QueueCounts waiting = w.queued();
        EXPECT_EQ(waiting.changes, 5u);
        EXPECT_EQ(waiting.edits, 1u);
    }
    other.release();
    LibraryWriter w = writer();  // as after a restart
    ASSERT_TRUE(w.flush()) << w.problem();
    EXPECT_EQ(w.problem(), "");
    EXPECT_EQ(w.queued().changes, 0u);
    ASSERT_EQ(w.flushed().size(), 4u);
    EXPECT_FALSE(w.flushed()[0].recorded.is_new);  // it was there before
    EXPECT_TRUE(w.flushed()[1].recorded.is_new);
    EXPECT_EQ(label_of(datasets[1]), "site 3");
    auto lib = open_sqlite_library(path);
    const auto all = lib->list({});
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[1].source_file, "new.txt");
    EXPECT_EQ(all[1].downloaded_at, "2024-05-20T10:00:00Z");
}

// While anything waits in the queue, a newer change is not written past it: the queue is
// written first, so the newest edit is the one that stays.
TEST_F(LibraryWriterTest, ANewerEditIsNeverOvertakenByAQueuedOne) {
    const auto ids = open_sqlite_library(path)->record(datasets, {});
    LibraryHolder other(path);
    LibraryWriter w = writer();
    EXPECT_FALSE(w.save_edit(datasets[2], ids[2].id, {key::kLabel, "first"}));
    EXPECT_FALSE(w.save_edit(datasets[2], ids[2].id, {key::kLabel, "second"}));
    other.release();
    EXPECT_TRUE(w.save_edit(datasets[2], ids[2].id, {key::kLabel, "third"}));
    EXPECT_EQ(w.queued().changes, 0u);
    // Another program that finds the queue empty writes nothing over it.
    EXPECT_TRUE(writer().flush());
    EXPECT_EQ(label_of(datasets[2]), "third");

    // The queued edits alone, in the order made.
    other.hold();
    EXPECT_FALSE(w.save_edit(datasets[3], ids[3].id, {key::kLabel, "a"}));
    EXPECT_FALSE(w.save_edit(datasets[3], ids[3].id, {key::kLabel, "b"}));
    other.release();
    EXPECT_TRUE(writer().flush());
    EXPECT_EQ(label_of(datasets[3]), "b");
}

// A damaged library: changes wait until it is moved away, then go into the new one, the edit
// with its dataset even though the library never held it.
TEST_F(LibraryWriterTest, ChangesForADamagedLibraryGoIntoTheNextOne) {
    { std::ofstream(path) << "not a library"; }
    LibraryWriter w = writer();
    EXPECT_FALSE(w.save_edit(datasets[0], std::nullopt, {key::kFluoManual, "2.5"}));
    EXPECT_NE(w.problem().find("damaged"), std::string::npos) << w.problem();
    EXPECT_EQ(w.queued().edits, 1u);
    EXPECT_FALSE(w.flush());
    fs::rename(path, path + ".damaged");
    ASSERT_TRUE(w.flush()) << w.problem();
    auto lib = open_sqlite_library(path);
    const auto id = lib->find(datasets[0]);
    ASSERT_TRUE(id);
    EXPECT_EQ(lib->edits(*id).size(), 1u);
}

// Neither the library nor its queue can take a change: it is told, not reported as kept.
TEST_F(LibraryWriterTest, AChangeNeitherWrittenNorQueuedThrows) {
    { std::ofstream(path) << "not a library"; }
    fs::create_directory(queue_file_of(path));  // no file can be made there
    LibraryWriter w = writer();
    EXPECT_THROW(w.record(datasets, {}), LibraryError);
    EXPECT_THROW(w.save_edit(datasets[0], std::nullopt, {key::kLabel, "x"}), LibraryError);
}

}  // namespace
}  // namespace nivaro::library
