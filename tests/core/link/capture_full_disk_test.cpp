// A full disk under a capture: the bytes it refuses are held in memory and written when it
// takes them again, the oldest given up beyond the bound (a gap the journal marks), or saved
// in another folder; none is lost without a word.
#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "core/link/capture_writer.hpp"
#include "core/link/link_journal.hpp"
#include "core/platform/file_system.hpp"

#include "support/recording_file_system.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::link {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::RecordingFileSystem;

const std::string kFullDisk = "cannot write: " + platform::error_text(ENOSPC);

std::string journal_of(std::initializer_list<std::pair<LinkEvent, std::uint64_t>> events) {
    std::string text(kJournalFirstLine);
    for (const auto& [event, at] : events) text += journal_line(event, at);
    return text;
}

// What the writer told through on_held, in order.
struct HeldNotes {
    std::mutex mutex;
    std::vector<CaptureStatus> told;
    CaptureEvents events() {
        CaptureEvents e;
        e.on_held = [this](const CaptureStatus& s) {
            std::lock_guard<std::mutex> g(mutex);
            told.push_back(s);
        };
        return e;
    }
    std::vector<std::string> reasons() {
        std::lock_guard<std::mutex> g(mutex);
        std::vector<std::string> r;
        for (const auto& s : told) r.push_back(s.held_reason);
        return r;
    }
};

class CaptureFullDisk : public ::testing::Test {
  protected:
    testing::TempDir scratch_;
    const std::string dir_ = (scratch_ / "downloads").string();
    const std::string path_ = (scratch_ / "downloads" / "c.txt").string();
    RecordingFileSystem disk_;
    HeldNotes notes_;
};

TEST_F(CaptureFullDisk, HeldBytesAreWrittenWhenTheDiskTakesThemAgain) {
    CaptureWriter writer;
    auto file = writer.create_on_first_byte({dir_}, "c.txt", notes_.events());
    file->write(std::string(50, 'x'));
    writer.drain();
    disk_.set_room(10, dir_);
    file->write(std::string(300, 'y'));
    file->link_event(LinkEvent::SilenceClose);
    file->dataset_closed();
    file->write("tail");
    writer.drain();
    CaptureStatus s = file->status();
    EXPECT_FALSE(s.failed);
    EXPECT_EQ(s.held_reason, kFullDisk);
    EXPECT_EQ(s.folder, dir_);
    EXPECT_EQ(s.held_bytes, 294u);  // 10 went to the disk
    EXPECT_EQ(writer.unsaved().size(), 1u);
    // Nothing the disk refused is counted by the journal.
    EXPECT_EQ(read_file(path_), std::string(50, 'x') + std::string(10, 'y'));
    EXPECT_EQ(read_file(journal_path(path_)), journal_of({}));

    disk_.set_room(RecordingFileSystem::kNoLimit);
    writer.retry();
    writer.drain();
    s = file->status();
    EXPECT_EQ(s.held_bytes, 0u);
    EXPECT_EQ(s.held_reason, "");
    EXPECT_TRUE(writer.unsaved().empty());
    file.reset();
    writer.drain();
    EXPECT_EQ(read_file(path_), std::string(50, 'x') + std::string(300, 'y') + "tail");
    EXPECT_EQ(read_file(journal_path(path_)),
              journal_of({{LinkEvent::SilenceClose, 350}, {LinkEvent::End, 354}}));
    EXPECT_EQ(notes_.reasons(), (std::vector<std::string>{kFullDisk, ""}));
}

// A disk that takes its time: bytes waiting for it are not the disk refusing them, so nothing
// asks the user to save them elsewhere.
TEST_F(CaptureFullDisk, BytesWaitingForASlowDiskAreNotUnsaved) {
    struct SlowDisk : RecordingFileSystem {
        std::mutex m;
        std::condition_variable cv;
        bool writing = false, go = false;
        std::size_t write_prefix(int fd, std::string_view bytes, int& err) override {
            {
                std::unique_lock<std::mutex> g(m);
                writing = true;
                cv.notify_all();
                cv.wait(g, [&] { return go; });
            }
            return RecordingFileSystem::write_prefix(fd, bytes, err);
        }
    };
    CaptureWriter writer;
    auto file = writer.create_on_first_byte({dir_}, "c.txt", notes_.events());
    {
        SlowDisk slow;
        file->write("first");
        {
            std::unique_lock<std::mutex> g(slow.m);
            slow.cv.wait(g, [&] { return slow.writing; });
        }
        file->write("second");  // queued behind the write in progress
        EXPECT_GT(file->status().held_bytes, 0u);
        EXPECT_TRUE(writer.unsaved().empty());
        {
            std::lock_guard<std::mutex> g(slow.m);
            slow.go = true;
        }
        slow.cv.notify_all();
        writer.drain();
    }
    file.reset();
    writer.drain();
    EXPECT_EQ(read_file(path_), "firstsecond");
    EXPECT_TRUE(notes_.reasons().empty());
}

// Beyond the bound the oldest held bytes are given up, told, and marked in the journal as the
// link's outage is, so the dataset they cut is not taken for a whole one.
TEST_F(CaptureFullDisk, OldestHeldBytesGoBeyondTheBoundAndLeaveAMarkedGap) {
    CaptureWriter writer(1000);
    auto file = writer.create_on_first_byte({dir_}, "c.txt", notes_.events());
    file->write(std::string(100, 'x'));
    writer.drain();
    disk_.set_room(0, dir_);
    file->write(std::string(600, 'a'));
    writer.drain();  // held
    file->write(std::string(600, 'b'));
    writer.drain();
    EXPECT_EQ(file->status().held_bytes, 1000u);
    EXPECT_EQ(file->status().lost_bytes, 200u);
    disk_.set_room(RecordingFileSystem::kNoLimit);
    writer.retry();
    file.reset();
    writer.drain();
    EXPECT_EQ(read_file(path_),
              std::string(100, 'x') + std::string(400, 'a') + std::string(600, 'b'));
    EXPECT_EQ(read_file(journal_path(path_)),
              journal_of({{LinkEvent::Outage, 100}, {LinkEvent::End, 1100}}));
    bool told_lost = false;
    std::lock_guard<std::mutex> g(notes_.mutex);
    for (const auto& s : notes_.told) told_lost = told_lost || s.lost_bytes == 200;
    EXPECT_TRUE(told_lost);
}

// "Save the download as": what was saved and what is held go to a file in another folder, with
// the journal; the unfinished file goes. An existing file is never replaced.
TEST_F(CaptureFullDisk, SaveAsTakesTheWholeDownloadElsewhere) {
    const fs::path elsewhere = scratch_ / "elsewhere";
    fs::create_directory(elsewhere);
    std::ofstream(elsewhere / "taken.txt") << "keep";
    CaptureWriter writer;
    auto file = writer.create_on_first_byte({dir_}, "c.txt", notes_.events());
    file->write(std::string(50, 'x'));
    file->link_event(LinkEvent::Outage);
    writer.drain();
    disk_.set_room(0, dir_);
    file->write(std::string(300, 'y'));
    file->link_event(LinkEvent::SilenceClose);
    writer.drain();
    const std::uint64_t id = file->status().id;

    EXPECT_NE(writer.save_as(id, (elsewhere / "taken.txt").string()).find("exists"),
              std::string::npos);
    EXPECT_EQ(read_file(elsewhere / "taken.txt"), "keep");
    EXPECT_EQ(file->status().held_reason, kFullDisk);

    const std::string saved = (elsewhere / "saved.txt").string();
    EXPECT_EQ(writer.save_as(id, saved), "");
    file->write("after");
    file.reset();
    writer.drain();
    EXPECT_EQ(read_file(saved), std::string(50, 'x') + std::string(300, 'y') + "after");
    EXPECT_EQ(read_file(journal_path(saved)), journal_of({{LinkEvent::Outage, 50},
                                                          {LinkEvent::SilenceClose, 350},
                                                          {LinkEvent::End, 355}}));
    EXPECT_FALSE(fs::exists(path_));
    EXPECT_FALSE(fs::exists(journal_path(path_)));
    EXPECT_TRUE(writer.unsaved().empty());
}

// A program that ends while the disk still refuses the bytes says so: the capture failed, its
// journal has no "end".
TEST_F(CaptureFullDisk, EndingWithHeldBytesFailsTheCapture) {
    std::shared_ptr<CaptureFile> file;
    {
        CaptureWriter writer;
        file = writer.create_on_first_byte({dir_}, "c.txt");
        file->write("DataSet:1\r\n");
        writer.drain();
        disk_.set_room(0, dir_);
        file->write("0,1,1,1,1,1;\r\n");
        file->close();
    }
    EXPECT_TRUE(file->status().failed);
    EXPECT_NE(file->status().reason.find(kFullDisk), std::string::npos) << file->status().reason;
    EXPECT_EQ(read_file(path_), "DataSet:1\r\n");
    EXPECT_EQ(read_file(journal_path(path_)), journal_of({}));
}

}  // namespace
}  // namespace nivaro::link
