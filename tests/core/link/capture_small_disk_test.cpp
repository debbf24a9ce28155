// A capture on a real disk that fills up (a small tmpfs): the bytes it refuses are held, told,
// and saved whole in another folder with their journal.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/link/capture_writer.hpp"
#include "core/link/link_journal.hpp"
#include "core/platform/file_system.hpp"

#include "support/small_disk.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::link {
namespace {

namespace fs = std::filesystem;

TEST(CaptureSmallDisk, HeldBytesAreSavedWholeElsewhere) {
    testing::SmallDisk disk(64);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs to fill: " << disk.why_not();
    testing::TempDir elsewhere;
    const std::string full = (disk.path() / "downloads").string();
    std::string sent;
    std::string journal(kJournalFirstLine);
    CaptureWriter writer;
    auto file = writer.create_on_first_byte({full}, "c.txt");
    for (int i = 0; i < 50; ++i) {
        const std::string piece = "DataSet:" + std::to_string(i) + "\r\n" + std::string(4000, '7');
        file->write(piece);
        sent += piece;
        file->link_event(LinkEvent::SilenceClose);
        file->dataset_closed();
        journal += journal_line(LinkEvent::SilenceClose, sent.size());
    }
    writer.drain();
    const CaptureStatus held = file->status();
    ASSERT_FALSE(held.failed) << held.reason;
    EXPECT_EQ(held.held_reason, "cannot write: " + platform::error_text(ENOSPC));
    EXPECT_EQ(held.folder, full);
    EXPECT_GT(held.held_bytes, sent.size() - 64 * 1024);

    const std::string saved = (elsewhere / "c.txt").string();
    ASSERT_EQ(writer.save_as(held.id, saved), "");
    file.reset();
    writer.drain();
    EXPECT_TRUE(testing::read_file(saved) == sent);
    EXPECT_EQ(testing::read_file(journal_path(saved)),
              journal + journal_line(LinkEvent::End, sent.size()));
    EXPECT_FALSE(fs::exists(fs::path(full) / "c.txt"));  // the unfinished copy is gone
    EXPECT_TRUE(writer.unsaved().empty());
}

}  // namespace
}  // namespace nivaro::link
