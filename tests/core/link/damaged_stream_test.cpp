// Damaged download streams: a lost or garbled delimiter line never merges two datasets, and
// every line dropped as damaged is counted in the dataset it belonged to.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro {
namespace {

std::string dataset_bytes(int number, const std::string& serial, const std::string& start,
                          int samples) {
    std::string s = "DataSet:" + std::to_string(number) + "\r\nSerial:" + serial +
                    "\r\nFirmware Version:1.29\r\nTime start:" + start +
                    "\r\nElapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\r\n";
    for (int i = 0; i < samples; ++i)
        s +=
            std::to_string(240 * i) + ",3500,3040," + std::to_string(380 + i) + ",14.59,1.000;\r\n";
    return s;
}

const std::string kFirst = dataset_bytes(1, "S1", "T1", 4);
const std::string kSecond = dataset_bytes(2, "S2", "T2", 3);
const std::string kThird = dataset_bytes(3, "S3", "T3", 2);

// `text` with its first `from` replaced by `to`.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at == std::string::npos) throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

std::string cr_only(std::string text) {
    std::string out;
    for (char c : text)
        if (c != '\n') out += c;
    return out;
}

struct Kept {
    std::string serial;
    std::string start;
    std::size_t rows;  // the column-header row included
    DatasetFlaws flaws;
};

struct Case {
    const char* what;
    std::string bytes;
    std::vector<Kept> kept;
};

const DatasetFlaws kWhole{};
const DatasetFlaws kUnclosed{0, true};

std::vector<Case> cases() {
    const std::string last_row_of_first = "720,3500,3040,383,14.59,1.000;\r\n";
    return {
        {"clean",
         kFirst + kSecond + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        {"delimiter line lost",
         kFirst + replaced(kSecond, "DataSet:2\r\n", "") + kThird,
         {{"S1", "T1", 5, kUnclosed}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        {"delimiter line misspelled",
         kFirst + replaced(kSecond, "DataSet:2", "DataSbt:2") + kThird,
         {{"S1", "T1", 5, kUnclosed}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        // The last row and the delimiter make one line, a sample line that does not parse.
        {"line feed before the delimiter lost",
         replaced(kFirst, last_row_of_first, "720,3500,3040,383,14.59,1.000;\r") + kSecond + kThird,
         {{"S1", "T1", 4, {1, true}}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        {"line feed before the delimiter flipped to 0x8A",
         replaced(kFirst, last_row_of_first, "720,3500,3040,383,14.59,1.000;\r\x8a") + kSecond +
             kThird,
         {{"S1", "T1", 4, {1, true}}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        // The next instrument key closes it: the second dataset carries the first one's serial.
        {"delimiter and serial lines lost",
         kFirst + replaced(kSecond, "DataSet:2\r\nSerial:S2\r\n", "") + kThird,
         {{"S1", "T1", 5, kUnclosed}, {"S1", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        // The whole second dataset is one line up to the third one's first line feed: a line
        // without line feeds dropped from the first, told with its size, and the third
        // follows as the second.
        {"carriage returns alone end the lines of one dataset",
         kFirst + cr_only(kSecond) + kThird,
         {{"S1", "T1", 5, {0, true, 1, cr_only(kSecond).size() + std::strlen("DataSet:3")}},
          {"S3", "T3", 3, kWhole}}},
        // Two line feeds lost: three rows in one line, told as a line without line feeds.
        {"three rows glued by carriage returns",
         kFirst +
             replaced(kSecond, "0,3500,3040,380,14.59,1.000;\r\n240,3500,3040,381,14.59,1.000;\r\n",
                      "0,3500,3040,380,14.59,1.000;\r240,3500,3040,381,14.59,1.000;\r") +
             kThird,
         {{"S1", "T1", 5, kWhole},
          {"S2",
           "T2",
           1,
           {0, false, 1,
            std::strlen("0,3500,3040,380,14.59,1.000;\r240,3500,3040,"
                        "381,14.59,1.000;\r480,3500,3040,382,14.59,"
                        "1.000;")}},
          {"S3", "T3", 3, kWhole}}},
        {"two rows glued together",
         kFirst +
             replaced(kSecond, "240,3500,3040,381,14.59,1.000;\r\n",
                      "240,3500,3040,381,14.59,1.000;\r") +
             kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 2, {1, false}}, {"S3", "T3", 3, kWhole}}},
        {"a field that does not parse",
         kFirst + replaced(kSecond, ",3500,3040,381,", ",35#0,3040,381,") + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 3, {1, false}}, {"S3", "T3", 3, kWhole}}},
        {"a field too few",
         kFirst + replaced(kSecond, ",3040,381,", ",381,") + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 3, {1, false}}, {"S3", "T3", 3, kWhole}}},
        {"a header line without its colon",
         kFirst + replaced(kSecond, "Firmware Version:", "Firmware Version") + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 4, {1, false}}, {"S3", "T3", 3, kWhole}}},
        {"a line that is not UTF-8",
         kFirst + replaced(kSecond, "Firmware", "Firm\xffware") + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 4, {1, false}}, {"S3", "T3", 3, kWhole}}},
        {"damage in the last dataset",
         kFirst + kSecond + replaced(kThird, "0,3500", "0,35#00"),
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 2, {1, false}}}},
        // Not damage: a reading beyond the instrument's limits, blank lines, a key the program
        // does not know arriving after rows (it stays with its dataset).
        {"a reading beyond the limits",
         kFirst + replaced(kSecond, ",381,", ",0,") + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 3, kWhole}, {"S3", "T3", 3, kWhole}}},
        {"blank lines and an unknown key after rows",
         kFirst + "\r\nRemark:after rows\r\n" + kSecond + kThird,
         {{"S1", "T1", 5, kWhole}, {"S2", "T2", 4, kWhole}, {"S3", "T3", 3, kWhole}}},
        // What an outage drops takes its damage along; lines ignored until the next
        // delimiter count for no dataset.
        {"damage in a dataset dropped at an outage",
         kFirst + replaced(kSecond, "240,", "2#40,") + "-- link interrupted --\r\n" + "720,35\xff" +
             "00;\r\nx\r\n" + kThird,
         {{"S1", "T1", 5, kWhole}, {"S3", "T3", 3, kWhole}}},
    };
}

TEST(DamagedStream, NeverMergesDatasetsAndCountsDamagedLines) {
    for (const Case& c : cases()) {
        DownloadState state;
        replay_capture(state, c.bytes);  // no journal: the end of the bytes is the silence
        const std::vector<Dataset> got = to_datasets(std::move(state));
        ASSERT_EQ(got.size(), c.kept.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            const Kept& k = c.kept[i];
            SCOPED_TRACE(std::string(c.what) + ", dataset " + std::to_string(i + 1));
            EXPECT_EQ(text_or_empty(got[i].header, key::kSerial), k.serial);
            EXPECT_EQ(text_or_empty(got[i].header, key::kTimeStart), k.start);
            EXPECT_EQ(got[i].rows.size(), k.rows);
            EXPECT_EQ(got[i].flaws.damaged_lines, k.flaws.damaged_lines);
            EXPECT_EQ(got[i].flaws.closing_damaged, k.flaws.closing_damaged);
            EXPECT_EQ(got[i].flaws.unbroken_lines, k.flaws.unbroken_lines);
            EXPECT_EQ(got[i].flaws.unbroken_bytes, k.flaws.unbroken_bytes);
            EXPECT_EQ(got[i].header.count(std::string(key::kDataSet)), 0u);
            EXPECT_EQ(got[i].header.count("DataSbt"), 0u);  // a damaged delimiter is no entry
        }
    }
}

// The closing header line is the first line of the next dataset: its value goes there and
// only there, and the close is reported as one, as a delimiter's is.
TEST(DamagedStream, TheHeaderLineThatClosesBelongsToTheNextDataset) {
    DownloadState state;
    for (std::string_view line : {"Serial:A", "Time start:T1", "1,1,1,1,1,1;"})
        EXPECT_FALSE(process_data(state, line));
    EXPECT_TRUE(process_data(state, "Time start:T2"));
    ASSERT_EQ(state.size(), 1u);
    EXPECT_EQ(state.header[0].at("Time start"), "T1");
    EXPECT_EQ(state.header_current.at("Time start"), "T2");
    EXPECT_EQ(state.listdataset, (std::vector<std::string>{"1 - T1"}));
    EXPECT_TRUE(state.flaws[0].closing_damaged);
    EXPECT_FALSE(state.flaws_current.any());
    EXPECT_FALSE(state.dataflag);
    // Header lines of the new dataset before its rows close nothing.
    EXPECT_FALSE(process_data(state, "Serial:B"));
    EXPECT_EQ(state.size(), 1u);
}

TEST(DamagedStream, WhichKeysOpenADatasetHeader) {
    for (const char* line :
         {"Serial:X", "Firmware Version:1", "Incubator Version:1", "Calibration:1.6.40",
          "Time start:T", "Incubation Temp:35", "SampleTemp:9", "Algorithm version:3",
          "Detection E.Coli:N/A", "Detection T.C.:1", "E.Coli/100mL:0", "T.C./100mL:0",
          "Blank_blue:1", "Blank_orange:1", "Serial:"})
        EXPECT_TRUE(opens_dataset_header(line)) << line;
    for (const char* line :
         {"Serial", "serial:X", "Serial :X", " Serial:X", "Remark:x", "Label:x",
          "Calibration Edit:x", "Fluorescence Detection(Manual):1", "DataSet:2", ""})
        EXPECT_FALSE(opens_dataset_header(line)) << line;
}

TEST(DamagedStream, FlawNotesSayTheSameWordsEverywhere) {
    std::vector<Dataset> datasets(3);
    datasets[1].flaws = {1, true};
    datasets[2].flaws = {3, false};
    EXPECT_EQ(flaw_notes(datasets),
              (std::vector<std::string>{
                  "dataset 2: its closing line was damaged; closed where the next header began",
                  "dataset 2: 1 damaged line dropped", "dataset 3: 3 damaged lines dropped"}));
    EXPECT_TRUE(flaw_notes(1, {}).empty());
}

}  // namespace
}  // namespace nivaro
