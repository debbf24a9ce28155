// The order of a capture's writes, as a power cut would find it: every journal line is written
// only once the capture bytes it counts are on the disk, and a dataset close leaves both
// flushed.
#include <gtest/gtest.h>

#include <charconv>
#include <functional>
#include <map>

#include "core/link/capture_writer.hpp"
#include "core/link/link_journal.hpp"

#include "support/recording_file_system.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::link {
namespace {

using testing::RecordingFileSystem;
using Op = RecordingFileSystem::Op;

// The journal lines whose count exceeds the capture bytes on the disk when they were written.
std::vector<std::string> lines_ahead_of_the_disk(
    const std::vector<RecordingFileSystem::Call>& calls, const std::string& capture) {
    std::vector<std::string> ahead;
    std::uint64_t durable = 0;
    std::uint64_t written = 0;
    std::string journal;
    for (const auto& c : calls) {
        if (c.path == capture && c.op == Op::Write) written = c.size;
        if (c.path == capture && c.op == Op::Sync) durable = written;
        if (c.path != journal_path(capture) || c.op != Op::Write) continue;
        journal += c.bytes;
        for (std::size_t lf; (lf = journal.find('\n')) != std::string::npos;
             journal.erase(0, lf + 1)) {
            const std::string line = journal.substr(0, lf);
            const std::size_t space = line.rfind(' ');
            std::uint64_t at = 0;
            std::from_chars(line.data() + space + 1, line.data() + line.size(), at);
            if (line != kJournalFirstLine.substr(0, kJournalFirstLine.size() - 1) && at > durable)
                ahead.push_back(line + " (on the disk: " + std::to_string(durable) + ")");
        }
    }
    return ahead;
}

// Bytes of `path` written and flushed by the end of `calls`.
std::pair<std::uint64_t, std::uint64_t> written_and_durable(
    const std::vector<RecordingFileSystem::Call>& calls, const std::string& path) {
    std::uint64_t written = 0, durable = 0;
    for (const auto& c : calls) {
        if (c.path != path) continue;
        if (c.op == Op::Write) written = c.size;
        if (c.op == Op::Sync) durable = written;
    }
    return {written, durable};
}

TEST(CaptureWriteOrder, JournalLinesFollowTheBytesTheyCountToTheDisk) {
    struct Case {
        const char* what;
        std::function<void(CaptureFile&)> run;
        const char* ending = "end";  // the journal's last event
    };
    const std::string row = "0,3546,3047,383,8.39,1.000;\r\n";
    const Case cases[] = {
        {"silence closes a dataset",
         [&](CaptureFile& f) {
             f.write("DataSet:1\r\n" + row + row);
             f.link_event(LinkEvent::SilenceClose);
             f.dataset_closed();
         }},
        {"an outage in the middle of a line",
         [&](CaptureFile& f) {
             f.write("DataSet:1\r\n" + row + "0,35");
             f.link_event(LinkEvent::Outage);
             f.write(row);
         }},
        {"the end after bytes never flushed by a dataset close",
         [&](CaptureFile& f) { f.write("DataSet:1\r\n" + row); }},
        // The connection ended by the user in the middle of a dataset: "cut" counts the bytes
        // of the datasets before it.
        {"a cut in the middle of a dataset",
         [&](CaptureFile& f) {
             f.write("DataSet:1\r\n" + row + "DataSet:2\r\n" + row);
             f.connection_ended(LinkEvent::Cut, 11 + row.size());
         },
         "cut"},
        {"events between pieces written in one batch",
         [&](CaptureFile& f) {
             for (int i = 0; i < 20; ++i) {
                 f.write("DataSet:" + std::to_string(i) + "\r\n" + row);
                 f.link_event(LinkEvent::SilenceClose);
                 f.dataset_closed();
             }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        RecordingFileSystem disk;
        {
            CaptureWriter writer;
            auto file = writer.create_on_first_byte({dir.path().string()}, "c.txt");
            c.run(*file);
            file.reset();  // the end
            writer.drain();
        }
        const std::string capture = (dir / "c.txt").string();
        const auto calls = disk.calls();
        EXPECT_EQ(lines_ahead_of_the_disk(calls, capture), std::vector<std::string>{});
        // The journal ends as the connection did and both files are on the disk.
        const std::string journal = testing::read_file(journal_path(capture));
        const std::string last = journal.substr(journal.rfind('\n', journal.size() - 2) + 1);
        EXPECT_EQ(last.substr(0, last.find(' ')), c.ending) << journal;
        const auto [bytes, bytes_durable] = written_and_durable(calls, capture);
        EXPECT_EQ(bytes_durable, bytes);
        const auto [lines, lines_durable] = written_and_durable(calls, journal_path(capture));
        EXPECT_EQ(lines_durable, lines);
    }
}

// A dataset close flushes the capture and its journal while the link goes on: a power cut
// after it keeps that dataset and the event that closed it.
TEST(CaptureWriteOrder, DatasetCloseLeavesBytesAndJournalOnTheDisk) {
    testing::TempDir dir;
    RecordingFileSystem disk;
    CaptureWriter writer;
    auto file = writer.create_on_first_byte({dir.path().string()}, "c.txt");
    file->write("DataSet:1\r\n0,1,1,1,1,1;\r\n");
    file->link_event(LinkEvent::SilenceClose);
    file->dataset_closed();
    writer.drain();
    const std::string capture = (dir / "c.txt").string();
    const auto calls = disk.calls();
    const auto [bytes, bytes_durable] = written_and_durable(calls, capture);
    EXPECT_EQ(bytes, 25u);
    EXPECT_EQ(bytes_durable, bytes);
    const auto [lines, lines_durable] = written_and_durable(calls, journal_path(capture));
    EXPECT_EQ(lines, kJournalFirstLine.size() + journal_line(LinkEvent::SilenceClose, 25).size());
    EXPECT_EQ(lines_durable, lines);
    // The new file's name reaches the disk too.
    bool folder_synced = false;
    for (const auto& c : calls) folder_synced = folder_synced || c.op == Op::SyncDirectory;
    EXPECT_TRUE(folder_synced);
}

// Bytes given up while the disk refused them (beyond the bound of held bytes) are a gap, told
// as an outage: that line too reaches the disk only after the bytes before it.
TEST(CaptureWriteOrder, GivenUpBytesAreAnOutageWrittenAfterTheBytesBeforeThem) {
    testing::TempDir dir;
    RecordingFileSystem disk;
    const std::string capture = (dir / "c.txt").string();
    const std::string row = "0,3546,3047,383,8.39,1.000;\r\n";
    {
        CaptureWriter writer(2 * row.size());
        auto file = writer.create_on_first_byte({dir.path().string()}, "c.txt");
        file->write("DataSet:1\r\n" + row);
        writer.drain();
        disk.set_room(0, dir.path().string());
        for (int i = 0; i < 6; ++i) file->write(row);  // more than the writer holds
        writer.drain();
        disk.set_room(RecordingFileSystem::kNoLimit);
        writer.retry();
        file.reset();
        writer.drain();
    }
    const auto calls = disk.calls();
    const std::string journal = testing::read_file(journal_path(capture));
    EXPECT_NE(journal.find("\noutage "), std::string::npos) << journal;
    EXPECT_EQ(lines_ahead_of_the_disk(calls, capture), std::vector<std::string>{});
    const auto [bytes, bytes_durable] = written_and_durable(calls, capture);
    EXPECT_EQ(bytes_durable, bytes);
    const auto [lines, lines_durable] = written_and_durable(calls, journal_path(capture));
    EXPECT_EQ(lines_durable, lines);
}

}  // namespace
}  // namespace nivaro::link
