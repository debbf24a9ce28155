#include "core/link/download_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <sstream>
#include <vector>

#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

namespace fs = std::filesystem;

std::string read_sample() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DownloadFileTest : public ::testing::Test {
  protected:
    std::string file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    testing::TempDir scratch_;
    const fs::path dir_ = scratch_.path();
};

TEST_F(DownloadFileTest, ACaptureReadsAsItsReplay) {
    const std::string bytes = read_sample();
    std::atomic<std::uint64_t> done{0};
    const DownloadFile f = read_download_file(file("d.txt", bytes), &done);
    ASSERT_EQ(f.problem, DownloadFileProblem::None);
    DownloadState replayed;
    replay_capture(replayed, bytes);
    EXPECT_EQ(f.state.header, replayed.header);
    EXPECT_EQ(f.state.dataset, replayed.dataset);
    EXPECT_EQ(f.state.listdataset, replayed.listdataset);
    EXPECT_EQ(done.load(), bytes.size());
}

TEST_F(DownloadFileTest, WhatIsNotADownload) {
    std::string binary;
    for (int i = 0; i < 4000; ++i) binary += static_cast<char>((i * 7919) % 256);
    struct Case {
        const char* what;
        std::string path;
        DownloadFileProblem problem;
    };
    const Case cases[] = {
        {"empty", file("empty.txt", ""), DownloadFileProblem::Empty},
        {"binary", file("image.png", binary), DownloadFileProblem::Binary},
        {"text without a dataset", file("notes.txt", "Dear lab,\nnothing here.\n"),
         DownloadFileProblem::NoDataset},
        // A CSV export: ';' lines that are no sample rows.
        {"a CSV export", file("x.csv", "Serial: NV\n\nElapsed(h);Fluorescence;\n0.0;383;\n"),
         DownloadFileProblem::NoDataset},
        {"a folder", dir_.string(), DownloadFileProblem::NotAFile},
        {"missing", (dir_ / "gone.txt").string(), DownloadFileProblem::Unreadable},
    };
    for (const Case& c : cases) {
        const DownloadFile f = read_download_file(c.path);
        EXPECT_EQ(f.problem, c.problem) << c.what;
        EXPECT_EQ(f.state.size(), 0u) << c.what;
        EXPECT_FALSE(download_file_problem_text(f).empty()) << c.what;
    }
    if (::geteuid() != 0) {  // root reads every file
        const std::string locked = file("locked.txt", read_sample());
        ::chmod(locked.c_str(), 0);
        EXPECT_EQ(read_download_file(locked).problem, DownloadFileProblem::Unreadable);
    }
}

// A long line without a line feed is cut as the link cuts it, and a line noise byte does not
// stop a real download from opening.
TEST_F(DownloadFileTest, EndlessLinesAndNoiseAreReadLikeTheLink) {
    std::string bytes(3 * (std::size_t{1} << 20), 'x');
    bytes += "\n" + read_sample();
    bytes.insert(bytes.size() / 2, std::string("\0\xff", 2));
    const DownloadFile f = read_download_file(file("noisy.txt", bytes));
    ASSERT_EQ(f.problem, DownloadFileProblem::None);
    EXPECT_GE(f.state.size(), 3u);
}

// The window's progress: told before the first piece and after each, up to the file's size;
// a false answer after a piece stops the reading there, keeping nothing.
TEST_F(DownloadFileTest, ProgressFollowsThePiecesAndCanStopTheReading) {
    std::string bytes;
    while (bytes.size() < 3 * (std::size_t{1} << 20)) bytes += read_sample();
    const std::string path = file("big.txt", bytes);
    std::vector<std::uint64_t> seen;
    const DownloadFile f = read_download_file(path, [&](std::uint64_t n) {
        seen.push_back(n);
        return true;
    });
    ASSERT_EQ(f.problem, DownloadFileProblem::None);
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(seen.front(), 0u);
    EXPECT_EQ(seen.back(), bytes.size());
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

    int calls = 0;
    const DownloadFile stopped =
        read_download_file(path, [&](std::uint64_t) { return ++calls < 2; });
    EXPECT_EQ(calls, 2);  // before the first piece and after it
    EXPECT_EQ(stopped.problem, DownloadFileProblem::Cancelled);
    EXPECT_EQ(stopped.state.size(), 0u);
}

// Only a file of ours at the journal's place is a journal: anything else is never opened (a FIFO
// would wait for a writer for ever) or not taken, and the download is read without one, with a
// note. A missing journal is no news: saved downloads of older versions have none.
TEST_F(DownloadFileTest, WhatIsNotAJournalIsReadWithoutOneAndNoted) {
    const std::string bytes = read_sample();
    DownloadState without;
    replay_capture(without, bytes);
    const std::string path = file("d.txt", bytes);
    const std::string journal = journal_path(path);
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string problem;
    };
    const Case cases[] = {
        {"no journal", [] {}, ""},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); }, "is a FIFO"},
        {"a folder", [&] { fs::create_directory(journal); }, "is a folder"},
        {"a device", [&] { fs::create_symlink("/dev/zero", journal); }, "is a device"},
        {"another file", [&] { file("d.txt.events", "outage 12\n"); },
         "is not a journal (its first line)"},
        {"an empty file", [&] { file("d.txt.events", ""); }, "is not a journal (its first line)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(journal);
        c.make();
        // Read on a thread of its own: a read that blocks is freed by opening the FIFO's other
        // end, and fails the test.
        auto reading = std::async(std::launch::async, [&] { return read_download_file(path); });
        if (reading.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the reading waits on the journal";
            std::ofstream unblock(journal);
        }
        const DownloadFile f = reading.get();
        EXPECT_EQ(f.problem, DownloadFileProblem::None);
        EXPECT_EQ(f.journal_problem, c.problem);
        EXPECT_EQ(f.state.header, without.header);
        EXPECT_EQ(f.state.dataset, without.dataset);
        EXPECT_EQ(journal_problem_note("J", f.journal_problem),
                  c.problem.empty() ? "" : "the journal J " + c.problem + ": read without it");
    }
    fs::remove(journal);
}

// More than any download is refused: a file before a byte of it is read (its size says so), a
// stream (standard input, endless input) once the limit is passed.
TEST_F(DownloadFileTest, LargerThanTheLimitIsRefused) {
    const std::string huge = file("huge.txt", read_sample());
    fs::resize_file(huge, kMaxDownloadBytes + 1);  // sparse: takes no room on the disk
    bool told = false;
    const DownloadFile f = read_download_file(huge, [&](std::uint64_t) { return told = true; });
    EXPECT_EQ(f.problem, DownloadFileProblem::TooLarge);
    EXPECT_EQ(download_file_problem_text(f), "is larger than 1024 MiB");
    EXPECT_FALSE(told) << "read before it was refused";

    struct Case {
        std::string bytes;
        DownloadFileProblem problem;
    };
    const std::string sample = read_sample();
    for (const Case& c : {Case{sample, DownloadFileProblem::None},
                          Case{sample + "\n", DownloadFileProblem::TooLarge}, Case{"", {}}}) {
        std::istringstream in(c.bytes);
        const DownloadFile s = read_saved_download(in, {}, sample.size());
        EXPECT_EQ(s.problem, c.problem) << c.bytes.size();
        EXPECT_EQ(s.bytes_read, c.problem == DownloadFileProblem::None ? c.bytes.size() : 0u);
        EXPECT_EQ(s.state.size(), c.bytes == sample ? 4u : 0u);
    }
    std::istringstream over(sample + "\n");
    EXPECT_EQ(download_file_problem_text(read_saved_download(over, {}, 1000)),
              "is larger than 1000 bytes");
}

TEST_F(DownloadFileTest, CancelStopsWithNothing) {
    std::atomic<bool> cancel{true};
    const DownloadFile f = read_download_file(file("d.txt", read_sample()), nullptr, &cancel);
    EXPECT_EQ(f.problem, DownloadFileProblem::Cancelled);
    EXPECT_EQ(f.state.size(), 0u);
}

// `convert` takes each dataset as it closes and keeps no samples: the datasets handed over are
// those of a whole reading, with the same counts, also where an outage with nothing in progress
// since a close in the reader's previous piece (nothing dropped), one in the middle of a dataset
// and a cut at the end put the parser back to the last header kept.
TEST_F(DownloadFileTest, DatasetsHandedOverAsTheyCloseAreThoseOfAWholeReading) {
    std::string sample = read_sample();
    if (sample.back() != '\n') sample += '\n';
    const std::size_t piece = std::size_t{1} << 20;  // what the reader reads at once
    std::string bytes;
    while (bytes.size() + 2 * sample.size() < piece) bytes += sample;
    // A delimiter closes a dataset in the first piece; blank lines follow into the second,
    // where the link fails with nothing of the next dataset arrived.
    bytes += "DataSet:9\n";
    const std::size_t after_delimiter = piece + 20;
    bytes.resize(piece + 40, '\n');
    while (bytes.size() < 3 * piece) bytes += sample;
    const std::size_t mid_dataset = bytes.find("\nDataSet:", 2 * piece) + 5000;
    const std::string path = file("big.txt", bytes);
    file("big.txt.events", std::string(kJournalFirstLine) +
                               journal_line(LinkEvent::Outage, after_delimiter) +
                               journal_line(LinkEvent::Outage, mid_dataset) +
                               journal_line(LinkEvent::Cut, bytes.size() - 300));

    const DownloadFile whole = read_saved_download(path);
    ASSERT_EQ(whole.problem, DownloadFileProblem::None);
    std::vector<Dataset> handed;
    const DownloadFile f = read_saved_download(path, [&](std::size_t i, Dataset&& d) {
        EXPECT_EQ(i, handed.size());
        handed.push_back(std::move(d));
    });
    ASSERT_EQ(f.problem, DownloadFileProblem::None);
    EXPECT_EQ(f.stats.outages, 2u);
    EXPECT_EQ(f.stats.datasets_dropped, whole.stats.datasets_dropped);
    EXPECT_EQ(f.stats.datasets_dropped, 1u);  // the outage after a delimiter dropped nothing
    EXPECT_EQ(f.stats.rows_dropped, whole.stats.rows_dropped);
    EXPECT_EQ(f.stats.cut_dataset, whole.stats.cut_dataset);
    EXPECT_GT(f.stats.cut_dataset, 0u);
    EXPECT_EQ(f.stats.lines, whole.stats.lines);

    DownloadState whole_state = whole.state;
    const std::vector<Dataset> expected = to_datasets(std::move(whole_state));
    ASSERT_EQ(handed.size(), expected.size());
    for (std::size_t i = 0; i < handed.size(); ++i) {
        EXPECT_EQ(handed[i].header, expected[i].header) << i;
        EXPECT_EQ(handed[i].rows, expected[i].rows) << i;
        EXPECT_EQ(handed[i].flaws, expected[i].flaws) << i;
    }
    // Nothing of them stays behind but their places and the last header.
    ASSERT_EQ(f.state.size(), expected.size());
    for (std::size_t i = 0; i < f.state.size(); ++i) {
        EXPECT_TRUE(f.state.dataset[i].empty()) << i;
        EXPECT_EQ(f.state.header[i].empty(), i + 1 < f.state.size()) << i;
    }
}

}  // namespace
}  // namespace nivaro
