// Damaged streams give the same datasets, and the same words about their damage, however they
// are read: live through a pseudo-terminal, by Open and `convert` of the saved download, and
// from the library after `library import` of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/cli/convert.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/link/capture_writer.hpp"
#include "core/link/counting_reader.hpp"
#include "core/link/download_file.hpp"
#include "core/link/link_test_helpers.hpp"
#include "core/link/serial_reader.hpp"
#include "support/recorded_notes.hpp"
#include "support/scoped_data_home.hpp"

namespace nivaro::link {
namespace {

namespace fs = std::filesystem;
using testing::Pty;
using testing::wait_until;

// One undamaged dataset as the instrument sends it, every line ending in CR LF: header lines, the
// column line, then six rows.
std::string dataset_bytes(int number, const std::string& start, int first_fluo) {
    std::string s = "DataSet:" + std::to_string(number) +
                    "\r\nSerial:NV23-00412\r\nFirmware Version:1.29\r\n"
                    "Incubator Version:3.5\r\nCalibration:1.6.40\r\nTime start:" +
                    start +
                    "\r\nDetection E.Coli:5.00\r\nDetection T.C.:7.25\r\nE.Coli/100mL:12\r\n"
                    "T.C./100mL:340\r\nBlank_blue:3739\r\nBlank_orange:3227\r\n"
                    "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\r\n";
    // Rows are 240 s apart, Raw_430 falls and Fluo rises by one each time. With first_fluo 400, i
    // = 1 gives "240,3499,3040,401,14.59,1.000;" and i = 3 holds 3497. streams() searches for
    // these very values, so a change here must be carried over there.
    for (int i = 0; i < 6; ++i)
        s += std::to_string(240 * i) + "," + std::to_string(3500 - i) + ",3040," +
             std::to_string(first_fluo + i) + ",14.59,1.000;\r\n";
    return s;
}

// The Fluo ranges are 380-385, 400-405 and 420-425, so a row that lands in the wrong dataset shows
// up in the comparison.
const std::string kFirst = dataset_bytes(1, "2024/05/20 11:32:02", 380);
const std::string kSecond = dataset_bytes(2, "2024/05/21 09:10:40", 400);
const std::string kThird = dataset_bytes(3, "2024/05/22 08:00:00", 420);

// Changes the first occurrence only. `from` must be present: otherwise find gives npos and replace
// throws, so an edit that no longer matches cannot pass for damage.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct Stream {
    std::string name;
    std::string bytes;
    // How many datasets the reader must close and store, which is not always how many were sent.
    std::size_t datasets;
};

std::vector<Stream> streams() {
    // Without its line feeds the second dataset runs on into "DataSet:3" and its line feed, so
    // only two datasets are expected from that stream.
    std::string cr_only;
    for (char c : kSecond)
        if (c != '\n') cr_only += c;
    return {
        {"clean", kFirst + kSecond + kThird, 3},
        {"delimiter_lost", kFirst + replaced(kSecond, "DataSet:2\r\n", "") + kThird, 3},
        // The line feed of the first dataset's last row arrives as 0x8A: that row and the
        // delimiter make one line that is not UTF-8.
        {"line_feed_before_delimiter_flipped",
         kFirst.substr(0, kFirst.size() - 1) + "\x8a" + kSecond + kThird, 3},
        {"row_glued_to_delimiter",
         replaced(kFirst + kSecond, "1.000;\r\nDataSet:2", "1.000;DataSet:2") + kThird, 3},
        {"carriage_returns_alone", kFirst + cr_only + kThird, 2},
        {"rows_glued_and_a_field_garbled",
         kFirst +
             replaced(replaced(kSecond, ",401,14.59,1.000;\r\n", ",401,14.59,1.000;"), "3497",
                      "3#97") +
             kThird,
         3},
    };
}

// Datasets are compared by their CSV text. The position goes into the export too, so the lists
// must be in the same order.
std::vector<std::string> csv_texts(const std::vector<Dataset>& datasets) {
    RecordedNotes notes;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < datasets.size(); ++i)
        texts.push_back(cli::dataset_csv(datasets[i], i, notes));
    return texts;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The notes on damage in `err`, without the program's name before them.
std::vector<std::string> notes_in(const std::string& err) {
    std::vector<std::string> found;
    std::istringstream in(err);
    // Everything before the first "dataset " is dropped. A matching line without that word would
    // make substr throw.
    for (std::string line; std::getline(in, line);)
        if (line.find("damaged") != std::string::npos ||
            line.find("without line feeds") != std::string::npos)
            found.push_back(line.substr(line.find("dataset ")));
    return found;
}

class DamagedLines : public ::testing::TestWithParam<Stream> {};

// The live reading gives the reference texts and notes; each later route is held against them.
TEST_P(DamagedLines, LiveOpenConvertAndLibraryAgree) {
    const Stream& stream = GetParam();
    testing::TempDir dir;
    testing::CountingReader link(testing::kTestReadTimeoutMs, 0.3);
    auto& [store, closes, writer, reader] = link;
    std::shared_ptr<CaptureFile> capture = writer.create_on_first_byte({dir.path()}, "cap.txt");
    Pty pty;
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty.path() + ": test", capture), "");
    pty.write(stream.bytes);
    // No delimiter follows the last dataset, so only silence closes it. Disconnecting before that
    // would cut it.
    ASSERT_TRUE(wait_until([&] { return closes == int(stream.datasets); }));
    reader->disconnect_serial();
    // The reader and this test's handle let go of the capture before the drain, so nothing can be
    // added to the file afterwards.
    reader.reset();
    capture.reset();
    writer.drain();
    const std::vector<Dataset> live = store.datasets();
    ASSERT_EQ(live.size(), stream.datasets);
    const std::vector<std::string> live_csv = csv_texts(live);
    const std::vector<std::string> live_notes = flaw_notes(live);
    // Without this check, routes that all stayed silent about the damage would still agree.
    if (stream.name == "clean")
        EXPECT_TRUE(live_notes.empty());
    else
        EXPECT_FALSE(live_notes.empty());

    const std::string saved = (dir / "cap.txt").string();
    // The other routes read this file, so it must hold the damage byte for byte.
    ASSERT_EQ(testing::read_file(saved), stream.bytes);
    DownloadFile opened = read_download_file(saved);
    const std::vector<Dataset> open = to_datasets(std::move(opened.state));
    EXPECT_EQ(csv_texts(open), live_csv);
    EXPECT_EQ(flaw_notes(open), live_notes);

    std::ostringstream out, err;
    EXPECT_EQ(cli::run_convert({saved, "--out", (dir / "out").string(), "--csv"}, out, err, {}), 0)
        << err.str();
    std::vector<std::string> converted;
    for (const auto& f : fs::directory_iterator(dir / "out"))
        converted.push_back(testing::read_file(f.path()));
    // A directory is listed in no fixed order, hence the sorting; a missing or extra file still
    // fails.
    EXPECT_EQ(sorted(converted), sorted(live_csv));
    EXPECT_EQ(notes_in(err.str()), live_notes) << err.str();

    // Must be in place before the import and open_user_library(), which are given no path and have
    // to reach the same library.
    testing::ScopedDataHome home((dir / "data").string());
    std::ostringstream import_out, import_err;
    EXPECT_EQ(cli::run_library({"import", saved}, import_out, import_err, {}), 0);
    EXPECT_EQ(notes_in(import_err.str()), live_notes) << import_err.str();
    const auto lib = library::open_user_library();
    std::vector<Dataset> kept;
    // The ids must come in download order, as the texts are compared unsorted.
    for (const std::int64_t id : lib->list_ids({}, {})) kept.push_back(*lib->dataset(id));
    EXPECT_EQ(csv_texts(kept), live_csv);
}

// The stream names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Streams, DamagedLines, ::testing::ValuesIn(streams()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nivaro::link
