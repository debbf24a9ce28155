#include "core/link/capture_writer.hpp"
#include "core/link/capture_files.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>

#include "core/link/link_journal.hpp"

#include "support/temp_dir.hpp"

namespace nivaro::link {
namespace {

namespace fs = std::filesystem;

class CaptureWriterTest : public ::testing::Test {
  protected:
    testing::TempDir scratch_;
    const fs::path dir_ = scratch_.path();
};

TEST_F(CaptureWriterTest, FileComesWithTheFirstByteAndTakesAFreeName) {
    CaptureWriter writer;
    const fs::path folder = dir_ / "saved" / "downloads";
    {
        auto silent = writer.create_on_first_byte({folder.string()}, "a.txt");
        silent->dataset_closed();
    }
    writer.drain();
    EXPECT_FALSE(fs::exists(folder));  // a connection that received nothing leaves nothing

    std::ofstream(dir_ / "taken.txt") << "older capture";
    auto first = writer.create_on_first_byte({dir_.string()}, "taken.txt");
    first->write("DataSet:1\r\n");
    first->write("1,1,1,1,1,1;\r\n");
    first->dataset_closed();
    writer.drain();
    EXPECT_EQ(first->status().path, (dir_ / "taken-2.txt").string());
    EXPECT_FALSE(first->status().failed);
    first->write("tail");
    first.reset();
    writer.drain();
    EXPECT_EQ(testing::read_file(dir_ / "taken.txt"), "older capture");  // never replaced
    EXPECT_EQ(testing::read_file(dir_ / "taken-2.txt"), "DataSet:1\r\n1,1,1,1,1,1;\r\ntail");
}

// A folder that cannot be made: the next one is used; none at all: one failure, told once,
// and writing goes on returning at once.
TEST_F(CaptureWriterTest, FailureIsToldOnceAndNeverBlocks) {
    std::ofstream(dir_ / "file") << "x";
    const std::string impossible = (dir_ / "file" / "downloads").string();
    CaptureWriter writer;
    auto fallback = writer.create_on_first_byte({impossible, (dir_ / "out").string()}, "c.txt");
    fallback->write("abc");
    fallback->close();
    writer.drain();
    EXPECT_EQ(testing::read_file(dir_ / "out" / "c.txt"), "abc");

    std::mutex m;
    std::vector<std::string> failures;
    CaptureEvents events;
    events.on_failed = [&](const std::string&, const std::string& reason) {
        std::lock_guard<std::mutex> g(m);
        failures.push_back(reason);
    };
    auto doomed = writer.create_on_first_byte({impossible}, "c.txt", events);
    for (int i = 0; i < 1000; ++i) {
        doomed->write("0,3546,3047,383,8.39,1.000;\r\n");
        if (i % 100 == 0) doomed->dataset_closed();
    }
    writer.drain();
    EXPECT_TRUE(doomed->status().failed);
    EXPECT_NE(doomed->status().reason.find(impossible), std::string::npos);
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(failures.size(), 1u);
}

TEST_F(CaptureWriterTest, CaptureFileOfTheCommandLine) {
    const std::string path = (dir_ / "got.txt").string();
    EXPECT_EQ(capture_path_problem(path, false), "");
    std::ofstream(path) << "keep me";
    EXPECT_NE(capture_path_problem(path, false).find("exists already"), std::string::npos);
    EXPECT_EQ(create_capture_file(path, false).fd, -1);
    EXPECT_EQ(testing::read_file(path), "keep me");
    EXPECT_NE(capture_path_problem((dir_ / "no" / "x.txt").string(), false), "");
    EXPECT_NE(capture_path_problem(dir_.string(), true), "");

    // --force replaces a link itself, not the file it points to.
    std::ofstream(dir_ / "target.txt") << "elsewhere";
    const fs::path link = dir_ / "link.txt";
    fs::create_symlink(dir_ / "target.txt", link);
    const NewCaptureFile f = create_capture_file(link.string(), true);
    ASSERT_GE(f.fd, 0) << f.reason;
    {
        CaptureWriter writer;
        writer.adopt(f.fd, link.string())->write("new bytes");
    }
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(testing::read_file(link), "new bytes");
    EXPECT_EQ(testing::read_file(dir_ / "target.txt"), "elsewhere");

    // A read-only capture is refused, also with --force.
    fs::permissions(path, fs::perms::owner_read);
    EXPECT_NE(capture_path_problem(path, true).find("read-only"), std::string::npos);
    EXPECT_EQ(testing::read_file(path), "keep me");
}

// --force replaces a file only: a device (as root, /dev/null would be deleted), a FIFO, a socket
// or a folder is refused with what it is, and stays.
TEST_F(CaptureWriterTest, ForceNeverReplacesWhatIsNotAFile) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path folder = dir_ / "folder";
    fs::create_directory(folder);
    struct Case {
        std::string path;
        const char* says;
        fs::file_type stays;
    };
    const Case cases[] = {
        {"/dev/null", "is a device", fs::file_type::character},
        {fifo.string(), "is a FIFO", fs::file_type::fifo},
        {folder.string(), "is a folder", fs::file_type::directory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_NE(capture_path_problem(c.path, true).find(c.says), std::string::npos)
            << capture_path_problem(c.path, true);
        EXPECT_EQ(create_capture_file(c.path, true).fd, -1);
        EXPECT_EQ(fs::symlink_status(c.path).type(), c.stays);
    }
}

TEST(CaptureNames, DateTimeAndAPathSafeDevice) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 20;
    t.tm_hour = 11;
    t.tm_min = 32;
    t.tm_sec = 2;
    t.tm_isdst = -1;
    const std::time_t when = std::mktime(&t);
    struct Case {
        const char* device;
        const char* name;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0", "2024-05-20_11-32-02_ttyUSB0.txt"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         "2024-05-20_11-32-02_serial_by-path_pci-0000_00_14.0-usb-0_2_1.0-port0.txt"},
        {"/dev/pts/7", "2024-05-20_11-32-02_pts_7.txt"},
        {"../..", "2024-05-20_11-32-02_.._...txt"},
        {"", "2024-05-20_11-32-02_port.txt"},
        {"..", "2024-05-20_11-32-02_port.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(capture_file_name(c.device, when), c.name) << c.device;
    EXPECT_EQ(capture_file_name(std::string(300, 'a'), when).size(), 20u + 80u + 4u);
}

TEST(CaptureNames, SavedDownloadsFollowTheDataHome) {
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string keep = old ? old : "";
    ::setenv("XDG_DATA_HOME", "/data/home", 1);
    EXPECT_EQ(saved_downloads_folder(), "/data/home/nivaro-downloader/downloads");
    ::setenv("XDG_DATA_HOME", "relative", 1);  // not absolute: ignored, as the desktop does
    EXPECT_NE(saved_downloads_folder().find("/.local/share/nivaro-downloader/downloads"),
              std::string::npos);
    if (old)
        ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
}

// The bound holds for all unwritten bytes, also the batch the writer thread is writing: while
// a stalled disk holds one batch, only the rest of the bound can wait behind it; the oldest of
// what waits is given up and told, the newest kept.
TEST_F(CaptureWriterTest, MemoryBoundCountsTheBatchInFlight) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    constexpr std::size_t kBound = std::size_t{1} << 20;
    CaptureWriter writer(kBound);
    auto stalled = writer.adopt(pipe_fds[1], (dir_ / "stalled.txt").string());
    const std::size_t piece = kBound / 8 * 5;
    stalled->write(std::string(piece, 'a'));
    // The writer thread took the batch: its first bytes are in the pipe, the rest waits.
    pollfd p{pipe_fds[0], POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    stalled->write(std::string(piece, 'b'));  // beyond the bound with the batch in flight

    std::string read_bytes;
    std::thread disk([&] {
        char buf[65536];
        for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
            read_bytes.append(buf, static_cast<std::size_t>(n));
    });
    stalled->close();
    writer.drain();
    disk.join();
    ::close(pipe_fds[0]);
    const std::size_t lost = 2 * piece - kBound;
    EXPECT_EQ(stalled->status().lost_bytes, lost);
    EXPECT_FALSE(stalled->status().failed) << stalled->status().reason;
    ASSERT_EQ(read_bytes.size(), 2 * piece - lost);
    EXPECT_TRUE(read_bytes == std::string(piece, 'a') + std::string(piece - lost, 'b'));
    // The gap is marked where the first piece ends.
    EXPECT_EQ(testing::read_file(journal_path((dir_ / "stalled.txt").string())),
              std::string(kJournalFirstLine) + journal_line(LinkEvent::Outage, piece) +
                  journal_line(LinkEvent::End, 2 * piece - lost));
}

// Two connections' captures queued back to back (a Disconnect and a new Connect): each file
// holds its own bytes in order, each journal its own events at its own byte counts.
TEST_F(CaptureWriterTest, BackToBackCapturesNeverMix) {
    CaptureWriter writer;
    auto first = writer.create_on_first_byte({dir_.string()}, "one.txt");
    auto second = writer.create_on_first_byte({dir_.string()}, "one.txt");
    for (int i = 0; i < 200; ++i) {
        first->write("first " + std::to_string(i) + "\n");
        second->write("second " + std::to_string(i) + "\n");
        if (i == 100) first->link_event(LinkEvent::Outage);
    }
    second->link_event(LinkEvent::SilenceClose);
    const std::string first_path = (dir_ / "one.txt").string();
    first.reset();
    second->write("last\n");
    second.reset();
    writer.drain();
    std::string want_first, want_second;
    for (int i = 0; i < 200; ++i) {
        want_first += "first " + std::to_string(i) + "\n";
        want_second += "second " + std::to_string(i) + "\n";
    }
    const std::size_t outage_at = want_first.find("first 101\n");
    const std::size_t silence_at = want_second.size();
    want_second += "last\n";
    EXPECT_EQ(testing::read_file(first_path), want_first);
    EXPECT_EQ(testing::read_file(dir_ / "one-2.txt"), want_second);
    EXPECT_EQ(testing::read_file(journal_path(first_path)),
              std::string(kJournalFirstLine) + journal_line(LinkEvent::Outage, outage_at) +
                  journal_line(LinkEvent::End, want_first.size()));
    EXPECT_EQ(testing::read_file(journal_path((dir_ / "one-2.txt").string())),
              std::string(kJournalFirstLine) + journal_line(LinkEvent::SilenceClose, silence_at) +
                  journal_line(LinkEvent::End, want_second.size()));
}

// How the connection ended is written last, at the byte it names: what arrived while the link
// was closing is saved before it but made no dataset.
TEST_F(CaptureWriterTest, TheEndingIsWrittenLastAtItsByte) {
    CaptureWriter writer;
    auto capture = writer.create_on_first_byte({dir_.string()}, "cut.txt");
    const std::string taken = "DataSet:1\n1,1,1,1,1,1;\n";
    capture->write(taken);
    capture->connection_ended(LinkEvent::Cut, taken.size());
    capture->write("2,2,");  // read while the link was closing
    capture->link_event(LinkEvent::Outage);
    capture.reset();
    writer.drain();
    const std::string path = (dir_ / "cut.txt").string();
    EXPECT_EQ(testing::read_file(path), taken + "2,2,");
    EXPECT_EQ(testing::read_file(journal_path(path)),
              std::string(kJournalFirstLine) + journal_line(LinkEvent::Outage, taken.size() + 4) +
                  journal_line(LinkEvent::Cut, taken.size()));
}

}  // namespace
}  // namespace nivaro::link
