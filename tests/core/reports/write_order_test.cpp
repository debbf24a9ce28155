// The order of an export's writes, as a power cut would find it: a name points only at bytes
// on the disk, and the folder holding the new name is flushed after the rename.
#include <gtest/gtest.h>

#include <functional>

#include "core/reports/batch_writer.hpp"
#include "core/reports/file_writer.hpp"

#include "support/recording_file_system.hpp"
#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

using testing::RecordingFileSystem;
using Op = RecordingFileSystem::Op;

// Each case writes through the real writers and the recorded calls are checked afterwards. The
// same rules hold for one file and for a batch.
TEST(ExportWriteOrder, EveryNameFollowsItsBytesToTheDisk) {
    struct Case {
        const char* what;
        std::size_t files;
        std::function<void(const testing::TempDir&)> write;
    };
    // The checks inside a lambda only leave that lambda when they fail, so the count of renames
    // below also notices a write that stopped early.
    const Case cases[] = {
        {"one file", 1,
         [](const testing::TempDir& dir) {
             ASSERT_TRUE(
                 write_file_atomically((dir / "a.csv").string(), "a;b\r\n", false).written());
         }},
        {"a batch", 3,
         [](const testing::TempDir& dir) {
             BatchWriter batch(dir.path().string(), false, 3);
             for (const char* name : {"a.csv", "b.csv", "c.pdf"})
                 ASSERT_TRUE(batch.add((dir / name).string(), std::string(5000, 'x')).written());
             ASSERT_TRUE(batch.commit([](const std::string&) {}).written());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        // Must exist before the write, so that the calls are recorded from the first one on.
        RecordingFileSystem disk;
        c.write(dir);
        const auto calls = disk.calls();
        std::size_t renames = 0;
        bool folder_synced_after_last_rename = false;
        for (const auto& call : calls) {
            if (call.op == Op::Rename) {
                ++renames;
                // Each rename clears the flag again. The order rename, sync, rename therefore ends
                // with false, and only a sync after the last new name counts.
                folder_synced_after_last_rename = false;
                EXPECT_TRUE(call.durable) << call.path << " renamed to " << call.bytes
                                          << " before its bytes were flushed";
            }
            if (call.op == Op::SyncDirectory && call.path == dir.path().string())
                folder_synced_after_last_rename = true;
        }
        // One rename for each file, so 3 for the batch. Without this, a run with no renames would
        // pass the check in the loop.
        EXPECT_EQ(renames, c.files);
        EXPECT_TRUE(folder_synced_after_last_rename);
    }
}

}  // namespace
}  // namespace nivaro
