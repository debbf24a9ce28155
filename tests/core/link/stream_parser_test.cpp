#include "core/link/stream_parser.hpp"

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/model/number_format.hpp"
#include "core/model/series.hpp"

namespace nivaro {
namespace {

struct Feed {
    DownloadState store;
    int closes = 0;
    Feed& operator()(std::initializer_list<std::string_view> lines) {
        for (auto l : lines) closes += process_data(store, l) ? 1 : 0;
        return *this;
    }
};

TEST(StreamParser, HeaderLinesAreVerbatimAndLastValueWins) {
    Feed f;
    f({"Time start: 2024/05/17 15:59:02", "Serial:A", "Serial:B", "no colon here", "Key::x:y"});
    const Header& h = f.store.header_current;
    EXPECT_EQ(h.at("Time start"), " 2024/05/17 15:59:02");
    EXPECT_EQ(h.at("Serial"), "B");
    EXPECT_EQ(h.at("Key"), ":x:y");
    EXPECT_EQ(h.size(), 3u);
}

TEST(StreamParser, SampleFieldCountsAndFilter) {
    struct Case {
        const char* line;
        bool accepted;
    };
    const Case cases[] = {
        {"0,3546,3047,383,8.39,1.000;", true},
        {"0, 3546, 3047 ,383,8.39,1.000;", true},     // blanks ignored
        {"0,3546,3047,383,8.39,1.000,extra;", true},  // seventh field ignored
        {"0,3546,3047,383,8.39,1.000,;", true},       // empty seventh field
        {"0,3546,3047,383,8.39;", false},             // five fields
        {"0,3546,3047,383,8.39,1.0,7,8;", false},     // eight fields
        {"54000,5000,5000,5000,1,1;", true},          // limits pass
        {"54001,1,1,1,1,1;", false},
        {"1,5001,1,1,1,1;", false},
        {"1,1,5001,1,1,1;", false},
        {"1,1,1,5001,1,1;", false},
        {"1,1,1,0,1,1;", false},          // fluorescence 0
        {"1,1,1,1,1,1;", true},           // fluorescence 1
        {"-5,-1,-1,-1,-40,-0.5;", true},  // negatives pass
        {"1.0,1,1,1,1,1;", false},        // point in an integer field
        {"1,1,1,1.5,1,1;", false},
        {"1,1,1,1,abc,1;", false},
        {"1,1,1,1,1,;", false},
        {"Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;", true},
        {"Elapsed_s,x;", false},      // still needs six fields
        {"Key:1,1,1,1,1,1;", false},  // ':' and ';': a sample line
        // Integers beyond 2^64 saturate: they never wrap round into a small accepted value.
        {"18446744073709551617,1,1,1,1,1;", false},  // 2^64 + 1
        {"1,18446744073709552616,1,1,1,1;", false},  // 2^64 + 1000
        {"1,1,1,36893488147419103233,1,1;", false},  // 2^65 + 1
        {"1,1,1,18446744073709551616000000000001,1,1;", false},
    };
    for (const auto& c : cases) {
        Feed f;
        f({c.line});
        EXPECT_EQ(f.store.dataset_current.size(), c.accepted ? 1u : 0u) << c.line;
        EXPECT_EQ(f.store.dataflag, 1) << c.line;  // set before anything can reject the row
        EXPECT_TRUE(f.store.header_current.empty()) << c.line;
    }
    Feed f;
    f({"0, 3546 ,3047,383,8.39,1.000,x;"});
    EXPECT_EQ(f.store.dataset_current[0], (Row{"0", "3546", "3047", "383", "8.39", "1.000"}));
}

// The number fields of a sample line, through the row filter and the derived series: which
// texts make a sample, and the values (as the CSV prints them) of those that do.
TEST(StreamParser, NumberFieldGrammarFromLineToSeries) {
    struct Case {
        const char* line;  // after a column row; fields 0-3 integers, 4-5 decimals
        bool accepted;
        const char* hours = "";        // repr of the elapsed hours
        const char* temperature = "";  // repr of field 4
    };
    const Case cases[] = {
        {"900,1,1,1,35.0,0.5;", true, "0.25", "35.0"},
        {"-0,1,1,1,35.0,0.5;", true, "-0.0", "35.0"},     // -0 seconds: -0.0 hours
        {"+3600,1,1,1,-0,0.5;", true, "1.0", "-0.0"},     // a sign is optional; -0 stays -0.0
        {"1 8 0 0,1,1,1,3 5,0.5;", true, "0.5", "35.0"},  // every space is removed
        {"900,1,1,1,35.0\t,0.5;", false},                 // a tab is not a blank
        {"900\t,1,1,1,35.0,0.5;", false},
        {"900,1,1,1,35.0\xc2\xa0,0.5;", false},  // nor a no-break space
        {"900,1,1,1,35.,0.5;", false},           // trailing point
        {"900,1,1,1,.5,0.5;", false},            // leading point
        {"900,1,1,1,-,0.5;", false},             // a sign alone
        {"900,1,1,1,+-1,0.5;", false},           // double signs
        {"900,1,1,1,1e,0.5;", false},            // exponent without digits
        {"900,1,1,1,1e+,0.5;", false},
        {"900,1,1,1,1e2,0.5;", true, "0.25", "100.0"},
        {"900,1,1,1,2.5E-1,0.5;", true, "0.25", "0.25"},
        {"900,1,1,1,inf,0.5;", false},
        {"900,1,1,1,nan,0.5;", false},
        {"900,1,1,1,0x1A,0.5;", false},      // hex
        {"900,1,1,1,1_000,0.5;", false},     // underscores
        {"900,1,1,1,\xd9\xa3,0.5;", false},  // non-ASCII digit (Arabic-Indic 3)
        {"9e2,1,1,1,35.0,0.5;", false},      // integer fields take no exponent
        {"+-900,1,1,1,35.0,0.5;", false},
        {"-,1,1,1,35.0,0.5;", false},
    };
    for (const Case& c : cases) {
        Feed f;
        f({"Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;", c.line});
        ASSERT_EQ(f.store.dataset_current.size(), c.accepted ? 2u : 1u) << c.line;
        if (!c.accepted) continue;
        const SampleSeries s = derive_series({}, f.store.dataset_current);
        ASSERT_EQ(s.size(), 1u) << c.line;
        EXPECT_EQ(repr(s.l_elapsed_h[0]), c.hours) << c.line;
        EXPECT_EQ(repr(s.l_temperature[0]), c.temperature) << c.line;
    }
}

TEST(StreamParser, DatasetsCloseOnDelimiterAfterRows) {
    Feed f;
    f({"DataSet:1", "Time start:T1", "Serial:S", "1,1,1,1,1,1;", "Late:after rows", "DataSet:2",
       "DataSet:3", "Time start:T2", "2,2,2,2,2,2;", "xDataSetx", "DataSet:4", "3,3,3,3,3,0;",
       "4,4,4,4,4,4;"});
    EXPECT_EQ(f.closes, 2);
    ASSERT_EQ(f.store.size(), 2u);
    EXPECT_EQ(f.store.header[0].at("Late"), "after rows");
    EXPECT_EQ(f.store.header[1].at("Late"), "after rows");  // carried over
    EXPECT_EQ(f.store.header[1].at("Serial"), "S");
    EXPECT_EQ(f.store.header[0].count("DataSet"), 0u);
    EXPECT_EQ(f.store.header[1].count("DataSet"), 0u);
    EXPECT_EQ(f.store.listdataset, (std::vector<std::string>{"1 - T1", "2 - T2"}));
    EXPECT_EQ(f.store.dataset_current.size(), 2u);  // the open third dataset
    EXPECT_EQ(f.store.header_current.at("DataSet"), "4");
}

TEST(StreamParser, DelimiterBeforeRowsAndEmptyDatasets) {
    Feed f;
    f({"DataSet:1", "DataSet:2", "Time start:T"});
    EXPECT_EQ(f.store.size(), 0u);
    EXPECT_EQ(f.store.listdataset, (std::vector<std::string>{" "}));
    f({"1,1,1,0,1,1;", "DataSet:99"});  // all rows dropped: still closes, empty
    ASSERT_EQ(f.store.size(), 1u);
    EXPECT_TRUE(f.store.dataset[0].empty());
    f({"5,5,5,5,5,5;", "DataSet:99"});  // no "Time start" of its own: inherits
    EXPECT_EQ(f.store.listdataset[1], "2 - T");
}

TEST(StreamParser, LineEndsAnywhereAreRemoved) {
    for (std::string_view end : {"\r\n", "\n", "", "\r"}) {
        Feed f;
        std::string a = "Serial:X" + std::string(end);
        std::string b = "1,1,1,1,1,1;" + std::string(end);
        f({a, b, "Data\rSet:2\r\n"});
        ASSERT_EQ(f.store.size(), 1u) << end.size();
        EXPECT_EQ(f.store.header[0].at("Serial"), "X");
        EXPECT_EQ(f.store.dataset[0][0][5], "1");
    }
}

TEST(StreamParser, ClearForgetsEverything) {
    Feed f;
    f({"Serial:X", "1,1,1,1,1,1;", "DataSet:2", "2,2,2,2,2,2;"});
    f.store.clear();
    EXPECT_EQ(f.store.size(), 0u);
    EXPECT_TRUE(f.store.listdataset.empty());
    EXPECT_TRUE(f.store.header_current.empty());
    EXPECT_TRUE(f.store.dataset_current.empty());
    EXPECT_EQ(f.store.dataflag, 0);
    f({"DataSet:3"});
    EXPECT_EQ(f.store.size(), 0u);
}

// An outage in the middle of a dataset: the dataset in progress goes (its rows and the header
// lines that came since the last close), lines up to the next delimiter are ignored, and the
// dataset after it is exactly what a clean stream gives.
TEST(StreamParser, OutageDropsTheDatasetInProgressAndResyncsAtTheNextDelimiter) {
    const std::initializer_list<std::string_view> first = {"DataSet:1",    "Time start:T1",
                                                           "Serial:S",     "Elapsed_s,a,b,c,d,e;",
                                                           "1,1,1,1,1,1;", "DataSet:2"};
    Feed clean;
    clean(first)({"Time start:T3", "5,5,5,5,5,5;", "DataSet:99"});

    Feed f;
    f(first)({"Time start:T2", "Label:only dataset 2", "Elapsed_s,a,b,c,d,e;", "2,2,2,2,2,2;",
              "3,3,3,3,3,3;"});
    const DroppedDataset d = drop_dataset_in_progress(f.store);
    EXPECT_TRUE(d.dropped);
    EXPECT_EQ(d.rows, 2u);  // the column-header row is not a sample
    EXPECT_EQ(f.store.header_current, f.store.header[0]);
    EXPECT_TRUE(f.store.dataset_current.empty());
    EXPECT_EQ(f.store.dataflag, 0);
    // The rest of the interrupted transfer: a cut line, rows, header lines, silence.
    f({"4800,1572,3030,397,28.01,1.000;", "4,4,4,4,4,4;", "Serial:LATE", "Time start:T2"});
    EXPECT_FALSE(process_data(f.store, "") || f.store.dataflag == 1);  // silence closes nothing
    EXPECT_TRUE(f.store.dataset_current.empty());
    EXPECT_EQ(f.store.header_current, f.store.header[0]);
    // The next dataset starts clean.
    f({"DataSet:3", "Time start:T3", "5,5,5,5,5,5;", "DataSet:99"});
    EXPECT_EQ(f.store.header, clean.store.header);
    EXPECT_EQ(f.store.dataset, clean.store.dataset);
    EXPECT_EQ(f.store.listdataset, (std::vector<std::string>{"1 - T1", "2 - T3"}));
    EXPECT_FALSE(f.store.resync);
}

TEST(StreamParser, WhatAnOutageDrops) {
    struct Case {
        const char* what;
        std::initializer_list<std::string_view> lines;
        bool dropped;
        std::size_t rows;
    };
    const Case cases[] = {
        {"nothing arrived", {}, false, 0},
        {"a header line only", {"Serial:S"}, true, 0},
        {"right after a close", {"Serial:S", "1,1,1,1,1,1;", "DataSet:2"}, false, 0},
        {"rows that were all refused", {"1,1,1,0,1,1;"}, true, 0},
        {"header lines of the next dataset", {"1,1,1,1,1,1;", "DataSet:2", "Serial:T"}, true, 0},
    };
    for (const Case& c : cases) {
        Feed f;
        f(c.lines);
        const DroppedDataset d = drop_dataset_in_progress(f.store);
        EXPECT_EQ(d.dropped, c.dropped) << c.what;
        EXPECT_EQ(d.rows, c.rows) << c.what;
        EXPECT_TRUE(f.store.resync) << c.what;
        // A second outage before the next delimiter has nothing more to drop.
        EXPECT_FALSE(drop_dataset_in_progress(f.store).dropped) << c.what;
    }
    Feed f;
    f({"Serial:S"});
    drop_dataset_in_progress(f.store);
    f.store.clear();
    EXPECT_FALSE(f.store.resync);  // a Disconnect forgets it too
}

TEST(StreamParser, NeverThrowsOnArbitraryBytes) {
    DownloadState store;
    std::string junk;
    unsigned seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245 + 12345;
        junk.push_back(
            static_cast<char>("0123456789,;:. \r\nDataSet-eE+\x80\xff"[(seed >> 16) % 31]));
        if (junk.size() > 40 || (seed & 0x100)) {
            EXPECT_NO_THROW(process_data(store, junk));
            junk.clear();
        }
    }
    std::string huge(3 << 20, '7');
    huge += ";";
    EXPECT_NO_THROW(process_data(store, huge));
}

}  // namespace
}  // namespace nivaro
