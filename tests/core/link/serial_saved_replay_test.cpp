// The saved download replays exactly what the live download kept: the same bytes with pauses,
// outages and a killed program, sent through a pseudo-terminal to the reader, give the same
// CSV texts live, through `convert` of the saved download, through Open of it, and (where the
// link did not fail) as the same bytes sent without pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/cli/convert.hpp"
#include "core/link/capture.hpp"
#include "core/link/capture_writer.hpp"
#include "core/link/download_file.hpp"
#include "core/link/link_test_helpers.hpp"
#include "core/link/serial_reader.hpp"
#include "support/recorded_notes.hpp"

namespace nivaro::link {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::Pty;
using testing::wait_until;

// Scaled down so the table stays quick: a pause longer than the read time-out but shorter
// than the silence that closes a dataset must change nothing, as 0.6 s and 1.5 s do against
// the real 0.5 s and 3 s.
constexpr int kReadTimeoutMs = 100;
constexpr double kSilenceCloseS = 0.8;
constexpr int kShortPauseMs = 150;
constexpr int kLongPauseMs = 500;

std::string header(const std::string& number, const std::string& start) {
    return "DataSet:" + number + "\r\nSerial:NV23-00412\r\nFirmware Version:1.29\r\n" +
           "Incubator Version:3.5\r\nCalibration:1.6.40\r\nTime start:" + start +
           "\r\nDetection E.Coli:5.00\r\nDetection T.C.:7.25\r\nE.Coli/100mL:12\r\n" +
           "T.C./100mL:340\r\nBlank_blue:3739\r\nBlank_orange:3227\r\n" +
           "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\r\n";
}

std::string samples(int count) {
    std::string s;
    for (int i = 0; i < count; ++i)
        s += std::to_string(240 * i + 1) + "," + std::to_string(3500 - i) + ",3040," +
             std::to_string(380 + i) + ",14.59,1.000;\r\n";
    return s;
}

const std::string kFirst = header("1", "2024/05/20 11:32:02") + samples(8);
const std::string kSecond = header("2", "2024/05/20 12:10:40") + samples(8);
const std::string kThird = header("3", "2024/05/21 09:00:00") + samples(5);
const std::string kDownload = kFirst + kSecond;

// What the instrument sends: pieces with a pause after each but the last.
struct Row {
    std::string name;
    std::vector<std::string> pieces;
    int pause_ms = 0;
    enum Fault { None, Unplug, Kill } fault = None;
    std::size_t datasets = 0;  // expected live
};

// `text` split right after `anchor` + `keep` of its characters.
std::vector<std::string> split_in(const std::string& text, const std::string& anchor,
                                  std::size_t keep) {
    const std::size_t at = text.find(anchor) + keep;
    return {text.substr(0, at), text.substr(at)};
}

std::vector<std::string> csv_texts(const std::vector<Dataset>& datasets) {
    RecordedNotes notes;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < datasets.size(); ++i)
        texts.push_back(cli::dataset_csv(datasets[i], i, notes));
    return texts;
}

// `nivaro-cli convert` of a saved download: its exit status and CSV texts (in name order;
// the live ones are sorted alike for the comparison).
std::pair<int, std::vector<std::string>> convert(const std::string& capture, const fs::path& out) {
    std::ostringstream o, e;
    const int status = cli::run_convert({capture, "--out", out.string(), "--csv"}, o, e, {});
    std::vector<std::string> texts;
    if (fs::exists(out))
        for (const auto& f : fs::directory_iterator(out))
            texts.push_back(testing::read_file(f.path()));
    std::sort(texts.begin(), texts.end());
    return {status, texts};
}

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

class SavedReplay : public ::testing::TestWithParam<Row> {};

TEST_P(SavedReplay, LiveConvertOpenAndUnpausedAgree) {
    const Row& row = GetParam();
    testing::TempDir dir;
    DatasetStore store;
    std::atomic<int> closes{0};
    ReaderEvents events;
    events.on_dataset_closed = [&] { ++closes; };
    auto reader = std::make_unique<SerialReader>(store, nullptr, std::move(events));
    reader->set_timing(kReadTimeoutMs, kSilenceCloseS);
    CaptureWriter writer;
    std::shared_ptr<CaptureFile> capture = writer.create_on_first_byte({dir.path()}, "cap.txt");

    // A device path that can come back (a pseudo-terminal's own is never reopened).
    auto pty = std::make_unique<Pty>();
    const fs::path device = dir / "ttyUSB0";
    fs::create_symlink(pty->path(), device);
    reader->start();
    ASSERT_EQ(reader->connect_serial(device.string() + ": test", capture), "");
    for (std::size_t i = 0; i < row.pieces.size(); ++i) {
        pty->write(row.pieces[i]);
        if (i + 1 < row.pieces.size()) std::this_thread::sleep_for(row.pause_ms * 1ms);
    }
    std::vector<Dataset> kept;
    const fs::path killed = dir / "killed";
    if (row.fault == Row::Unplug) {
        // Mid-dataset the instrument vanishes; it comes back and sends the rest.
        ASSERT_TRUE(wait_until([&] { return reader->counters().bytes == row.pieces[0].size(); }));
        fs::remove(device);
        pty->close_master();
        ASSERT_TRUE(wait_until([&] { return reader->counters().failing; }));
        auto again = std::make_unique<Pty>();
        fs::create_symlink(again->path(), device);
        const std::string rest = kSecond.substr(kSecond.size() / 2) + kThird;
        ASSERT_TRUE(wait_until([&] { return !again->slave_closed(); }));  // opened again
        again->write(rest);
        ASSERT_TRUE(wait_until([&] { return closes == int(row.datasets); }));
        pty = std::move(again);
    } else if (row.fault == Row::Kill) {
        // What a killed program leaves: the files as they stand mid-dataset, flushed.
        ASSERT_TRUE(wait_until([&] { return closes == 1; }));
        ASSERT_TRUE(wait_until([&] { return reader->counters().bytes == row.pieces[0].size(); }));
        writer.drain();
        fs::create_directory(killed);
        fs::copy_file(dir / "cap.txt", killed / "cap.txt");
        fs::copy_file(dir / "cap.txt.events", killed / "cap.txt.events");
        kept = store.datasets();
    } else {
        ASSERT_TRUE(wait_until([&] { return closes == int(row.datasets); }));
    }
    reader->disconnect_serial();
    reader.reset();
    capture.reset();
    writer.drain();
    if (row.fault != Row::Kill) kept = store.datasets();
    EXPECT_EQ(kept.size(), row.datasets);

    const std::string saved = (row.fault == Row::Kill ? killed : dir.path()) / "cap.txt";
    std::string sent;
    for (const auto& p : row.pieces) sent += p;
    if (row.fault == Row::None) {
        EXPECT_EQ(testing::read_file(saved), sent);  // exactly the bytes
    }

    const std::vector<std::string> live = csv_texts(kept);
    DownloadFile opened = read_download_file(saved);
    const std::vector<std::string> open = csv_texts(to_datasets(std::move(opened.state)));
    EXPECT_EQ(open, live);
    const auto [status, converted] = convert(saved, dir / "out");
    EXPECT_EQ(converted, sorted(live));
    if (row.fault == Row::None) {
        EXPECT_EQ(status, 0);
        DownloadState unpaused;
        replay_capture(unpaused, sent, std::vector<JournalEntry>{{LinkEvent::End, sent.size()}});
        EXPECT_EQ(csv_texts(to_datasets(std::move(unpaused))), live);
    } else {
        EXPECT_EQ(status, cli::kExitDatasetDropped);
    }
    if (row.fault == Row::Kill) {
        EXPECT_EQ(cut_notice(opened.stats), "the download was cut: dataset 2 incomplete, not kept");
    }
}

std::vector<Row> rows() {
    std::vector<Row> r;
    for (int pause : {kShortPauseMs, kLongPauseMs}) {
        const std::string p = std::to_string(pause) + "ms";
        r.push_back({"delimiter_" + p, split_in(kDownload, "DataSet:2", 4), pause, Row::None, 2});
        r.push_back(
            {"header_value_" + p, split_in(kDownload, "Serial:NV", 9), pause, Row::None, 2});
        r.push_back(
            {"number_" + p, split_in(kDownload, "Detection E.Coli:5.", 19), pause, Row::None, 2});
        r.push_back({"between_samples_" + p, split_in(kDownload, "721,", 0), pause, Row::None, 2});
    }
    const std::string forged =
        kFirst + header("2", "2024/05/20 12:10:40") + "-- link interrupted --\r\n" + samples(8);
    r.push_back({"old_marker_text", {forged}, 0, Row::None, 2});
    r.push_back({"old_marker_text_paused", split_in(forged, "-- link inter", 8), kLongPauseMs,
                 Row::None, 2});
    r.push_back({"long_line_without_line_feed",
                 {kFirst + std::string(1200 * 1024, 'x') + "\r\n" + kSecond},
                 0,
                 Row::None,
                 2});
    r.push_back({"unplug_mid_dataset",
                 {kFirst + kSecond.substr(0, kSecond.size() / 2)},
                 0,
                 Row::Unplug,
                 2});
    r.push_back(
        {"killed_mid_dataset", {kFirst + kSecond.substr(0, kSecond.size() / 2)}, 0, Row::Kill, 1});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedReplay, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nivaro::link
