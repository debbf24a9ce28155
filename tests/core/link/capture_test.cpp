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
