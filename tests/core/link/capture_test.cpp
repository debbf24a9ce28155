#include "core/link/capture.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nivaro {
namespace {

std::string read_sample() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Capture, SampleDownloadGivesFourDatasets) {
    DownloadState store;
    ReplayStats stats = replay_capture(store, read_sample());
    ASSERT_EQ(store.size(), 4u);
    EXPECT_EQ(stats.closed, 4u);
    EXPECT_EQ(store.listdataset,
              (std::vector<std::string>{"1 - 2024/05/17 15:59:02", "2 - 2024/05/18 10:42:02",
                                        "3 - 2024/05/19 09:58:02", "4 - 2024/05/20 11:32:02"}));
    EXPECT_EQ(store.header[0].at("Calibration"), "1.6.43");
    EXPECT_EQ(store.dataset[0][0][0], "Elapsed_s");
    EXPECT_EQ(store.dataset[0].size(), 95u);  // column row + 94 samples
    EXPECT_FALSE(store.dataflag);
}

TEST(Capture, LineEndingsDoNotMatter) {
    std::string crlf = read_sample();
    std::string lf;
    for (char c : crlf)
        if (c != '\r') lf += c;
    DownloadState a, b;
    replay_capture(a, crlf);
    replay_capture(b, lf);
    EXPECT_EQ(a.header, b.header);
    EXPECT_EQ(a.dataset, b.dataset);
}

TEST(Capture, InvalidUtf8PiecesAreDroppedAndLastPieceCounts) {
    DownloadState store;
    std::string bytes =
        "Serial:\xC3\xA9t\xC3\xA9\nTime start:T\n1,1,1,1,1,1;\n2,2,2,\xFF,2,2;\n"
        "Label:\xED\xA0\x80\n3,3,3,3,3,3;";  // surrogate: invalid; no final LF
    ReplayStats stats = replay_capture(store, bytes);
    EXPECT_EQ(stats.dropped, 2u);
    ASSERT_EQ(store.size(), 1u);  // end of input closes like silence
    EXPECT_EQ(store.header[0].at("Serial"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(store.header[0].count("Label"), 0u);
    EXPECT_EQ(store.dataset[0].size(), 2u);
}

// The outage line of a capture does what the link did when it failed, whatever line end it
// has, and is counted; the datasets on both sides are those of a clean stream.
TEST(Capture, OutageLineDropsTheDatasetInProgressOnReplay) {
    const std::string sample = read_sample();
    DownloadState clean;
    replay_capture(clean, sample);
    ASSERT_EQ(clean.size(), 4u);
    // Cut in the middle of a sample line of dataset 3; the transfer is sent again after it.
    const std::size_t third = sample.find("DataSet:3");
    const std::size_t cut = sample.find(';', sample.find("Elapsed_s", third) + 200) - 5;
    for (std::string_view end : {"\n", "\r\n"}) {
        const std::string bytes = sample.substr(0, cut) + "\n" + std::string(kOutageLine) +
                                  std::string(end) + sample.substr(cut);
        DownloadState got;
        const ReplayStats stats = replay_capture(got, bytes);
        EXPECT_EQ(stats.outages, 1u);
        EXPECT_EQ(stats.datasets_dropped, 1u);
        EXPECT_GT(stats.rows_dropped, 0u);
        // Datasets 1 and 2 closed before the outage; 3 is dropped; 4 comes whole.
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got.header[0], clean.header[0]);
        EXPECT_EQ(got.dataset[1], clean.dataset[1]);
        EXPECT_EQ(got.header[2], clean.header[3]);
        EXPECT_EQ(got.dataset[2], clean.dataset[3]);
    }
    EXPECT_TRUE(is_outage_line(std::string(kOutageLine) + "\r\n"));
    EXPECT_FALSE(is_outage_line("x" + std::string(kOutageLine)));
}

// How a saved download's connection ended decides its last dataset: a "cut" leaves out the
// dataset in progress, as does a journal with no ending (a crash); an "end" of an older
// version closes it; and bytes saved after the ending (arrived while the link was closing)
// make no dataset.
TEST(Capture, TheEndingOfTheJournalDecidesTheDatasetInProgress) {
    const std::string one = "DataSet:1\nTime start:A\n1,1,1,1,1,1;\n";
    const std::string two = "DataSet:2\nTime start:B\n2,2,2,2,2,2;\n";
    const std::string late = "DataSet:3\nTime start:C\n3,3,3,3,3,3;\n";
    const std::string bytes = one + two + late;
    const std::uint64_t after_one = one.size(), after_two = (one + two).size(), all = bytes.size();
    struct Case {
        const char* name;
        std::vector<JournalEntry> journal;
        std::vector<std::string> labels;
        std::size_t cut;
    };
    const Case cases[] = {
        {"cut mid-dataset, later bytes ignored", {{LinkEvent::Cut, after_two}}, {"1 - A"}, 2},
        {"cut after a silence close: nothing cut",
         {{LinkEvent::SilenceClose, after_one}, {LinkEvent::Cut, after_one}},
         {"1 - A"},
         0},
        {"old end after a dataset in progress: closed",
         {{LinkEvent::End, all}},
         {"1 - A", "2 - B", "3 - C"},
         0},
        {"end before bytes that came while closing",
         {{LinkEvent::End, after_two}},
         {"1 - A", "2 - B"},
         0},
        {"no ending: a crash", {}, {"1 - A", "2 - B"}, 3},
        // The link failed while closing: told after the cut, at a later byte.
        {"outage told after the cut",
         {{LinkEvent::Outage, all}, {LinkEvent::Cut, after_two}},
         {"1 - A"},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadState state;
        const ReplayStats stats = replay_capture(state, bytes, c.journal);
        EXPECT_EQ(state.listdataset, c.labels);
        EXPECT_EQ(stats.cut_dataset, c.cut);
        EXPECT_EQ(stats.outages, 0u);
        // Piece by piece, as Open reads a file, the same.
        DownloadState pieces;
        DownloadReplay replay(pieces, c.journal);
        for (char ch : bytes) replay.add(std::string_view(&ch, 1));
        replay.finish();
        EXPECT_EQ(pieces.listdataset, state.listdataset);
        EXPECT_EQ(replay.stats().cut_dataset, c.cut);
    }
    const auto parsed = parse_journal(std::string(kJournalFirstLine) + "cut 12\nend 14\n");
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 2u);
    EXPECT_EQ((*parsed)[0].event, LinkEvent::Cut);
    EXPECT_EQ((*parsed)[0].at, 12u);
    EXPECT_EQ(journal_line(LinkEvent::Cut, 12), "cut 12\n");
}

TEST(Capture, SilenceClosesOnlyAfterRows) {
    DownloadState store;
    EXPECT_FALSE(feed_silence(store));
    feed_line(store, "Time start:T\n");
    EXPECT_FALSE(feed_silence(store));
    feed_line(store, "1,1,1,1,1,1;\n");
    EXPECT_TRUE(feed_silence(store));
    EXPECT_FALSE(feed_silence(store));
    EXPECT_EQ(store.size(), 1u);
}

}  // namespace
}  // namespace nivaro
