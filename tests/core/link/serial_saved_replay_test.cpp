// The saved download replays exactly what the live download kept: the same bytes with pauses,
// outages, a Disconnect and a killed program, sent through a pseudo-terminal to the reader,
// give the same CSV texts live, through `convert` of the saved download, through Open of it,
// and (where the link did not fail) as the same bytes sent without pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/cli/convert.hpp"
#include "core/link/capture.hpp"
#include "core/link/capture_writer.hpp"
#include "core/link/counting_reader.hpp"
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
// the real 0.5 s and 3 s. The long pause stays 0.3 s short of the silence, so a slow machine
// that oversleeps cannot turn it into a close.
constexpr int kReadTimeoutMs = testing::kTestReadTimeoutMs;
constexpr double kSilenceCloseS = 0.6;
constexpr int kShortPauseMs = 100;
constexpr int kLongPauseMs = 300;
// Two pauses in a row, each well short of the silence and together well past it: a line
// finished from pieces restarts the silence clock, so they close nothing.
constexpr int kSplitPauseMs = 350;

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
    std::vector<int> pauses_ms;  // after each piece but the last
    // Unplug: the instrument vanishes after the pieces and, back, sends `after`. Reconnect: a
    // Disconnect after the pieces, then a Connect that receives `after`, whose saved download
    // is the one compared. Kill: the program dies after the pieces.
    enum Fault { None, Unplug, Kill, Reconnect } fault = None;
    std::size_t datasets = 0;  // expected live
    std::string after{};
    // When set: the datasets kept (headers and rows) are those of these bytes sent whole.
    std::string clean{};
};

// `text` split right after `anchor` + `keep` of its characters.
std::vector<std::string> split_in(const std::string& text, const std::string& anchor,
                                  std::size_t keep) {
    const std::size_t at = text.find(anchor) + keep;
    return {text.substr(0, at), text.substr(at)};
}

// `text` up to `anchor` + `keep` of its characters: a transfer cut there.
std::string up_to(const std::string& text, const std::string& anchor, std::size_t keep) {
    return split_in(text, anchor, keep)[0];
}

using Contents = std::vector<std::pair<Header, Rows>>;

// Headers and rows, for comparing datasets whole (a stray header key shows in no CSV).
Contents contents(const std::vector<Dataset>& datasets) {
    Contents c;
    for (const Dataset& d : datasets) c.emplace_back(d.header, d.rows);
    return c;
}

// The datasets of `bytes` received whole by a connection that ended as asked.
std::vector<Dataset> whole(const std::string& bytes) {
    DownloadState state;
    replay_capture(state, bytes, std::vector<JournalEntry>{{LinkEvent::End, bytes.size()}});
    return to_datasets(std::move(state));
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
    testing::CountingReader link(kReadTimeoutMs, kSilenceCloseS);
    auto& [store, closes, writer, reader] = link;
    std::shared_ptr<CaptureFile> capture = writer.create_on_first_byte({dir.path()}, "cap.txt");
    fs::path saved = dir / "cap.txt";
    std::string sent;  // what the connection of `saved` received
    for (const auto& p : row.pieces) sent += p;

    // A device path that can come back (a pseudo-terminal's own is never reopened).
    auto pty = std::make_unique<Pty>();
    const fs::path device = dir / "ttyUSB0";
    fs::create_symlink(pty->path(), device);
    reader->start();
    ASSERT_EQ(reader->connect_serial(device.string() + ": test", capture), "");
    for (std::size_t i = 0; i < row.pieces.size(); ++i) {
        pty->write(row.pieces[i]);
        if (i + 1 < row.pieces.size()) std::this_thread::sleep_for(row.pauses_ms.at(i) * 1ms);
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
        ASSERT_TRUE(wait_until([&] { return !again->slave_closed(); }));  // opened again
        again->write(row.after);
        ASSERT_TRUE(wait_until([&] { return closes == int(row.datasets); }));
        pty = std::move(again);
    } else if (row.fault == Row::Reconnect) {
        // Disconnect in the middle of a line: the dataset in progress is cut, on the link as
        // in its saved download.
        const auto whole_lines = std::uint64_t(std::count(sent.begin(), sent.end(), '\n'));
        ASSERT_TRUE(wait_until([&] {
            const LinkCounters c = reader->counters();
            return c.bytes == sent.size() && c.lines == whole_lines;
        }));
        const std::size_t closed_before = store.size();
        EXPECT_EQ(reader->disconnect_serial(), closed_before + 1);
        const std::vector<std::string> first = csv_texts(store.datasets());
        EXPECT_EQ(contents(store.datasets()), contents(whole(row.clean)));
        store.clear();  // as the window's Disconnect
        capture.reset();
        // Closed once the reader let go of it; its journal ends with the cut.
        ASSERT_TRUE(wait_until([&] {
            writer.drain();
            const auto journal = read_journal(saved.string()).entries;
            return journal && !journal->empty() && journal->back().event == LinkEvent::Cut;
        }));
        DownloadFile opened = read_download_file(saved.string());
        EXPECT_EQ(csv_texts(to_datasets(std::move(opened.state))), first);
        EXPECT_EQ(cut_notice(opened.stats), "the download was cut: dataset " +
                                                std::to_string(closed_before + 1) +
                                                " incomplete, not kept");
        const auto [status, converted] = convert(saved.string(), dir / "out-first");
        EXPECT_EQ(status, cli::kExitDatasetDropped);
        EXPECT_EQ(converted, sorted(first));
        // The next connection starts clean: nothing of the cut line joins its first line.
        capture = writer.create_on_first_byte({dir.path()}, "cap2.txt");
        saved = dir / "cap2.txt";
        sent = row.after;
        closes = 0;
        ASSERT_EQ(reader->connect_serial(device.string() + ": test", capture), "");
        pty->write(row.after);
        ASSERT_TRUE(wait_until([&] { return closes == int(row.datasets); }));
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
    // Every dataset closed: nothing is in progress at this Disconnect.
    if (row.fault != Row::Kill) {
        EXPECT_EQ(reader->disconnect_serial(), 0u);
    }
    reader.reset();
    capture.reset();
    writer.drain();
    if (row.fault != Row::Kill) kept = store.datasets();
    EXPECT_EQ(kept.size(), row.datasets);
    if (row.fault == Row::Kill) saved = killed / "cap.txt";
    const bool link_failed = row.fault == Row::Unplug || row.fault == Row::Kill;
    if (!link_failed) {
        EXPECT_EQ(testing::read_file(saved), sent);  // exactly the bytes
    }
    if (row.fault == Row::Reconnect) {
        EXPECT_EQ(contents(kept), contents(whole(row.after)));
    } else if (!row.clean.empty()) {
        EXPECT_EQ(contents(kept), contents(whole(row.clean)));
    }

    const std::vector<std::string> live = csv_texts(kept);
    DownloadFile opened = read_download_file(saved.string());
    const std::vector<Dataset> open_datasets = to_datasets(std::move(opened.state));
    EXPECT_EQ(contents(open_datasets), contents(kept));
    EXPECT_EQ(csv_texts(open_datasets), live);
    const auto [status, converted] = convert(saved.string(), dir / "out");
    EXPECT_EQ(converted, sorted(live));
    if (!link_failed) {
        EXPECT_EQ(status, 0);
        EXPECT_EQ(csv_texts(whole(sent)), live);  // as if sent without pauses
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
        r.push_back({"delimiter_" + p, split_in(kDownload, "DataSet:2", 4), {pause}, Row::None, 2});
        r.push_back(
            {"header_value_" + p, split_in(kDownload, "Serial:NV", 9), {pause}, Row::None, 2});
        r.push_back(
            {"number_" + p, split_in(kDownload, "Detection E.Coli:5.", 19), {pause}, Row::None, 2});
        r.push_back(
            {"between_samples_" + p, split_in(kDownload, "721,", 0), {pause}, Row::None, 2});
    }
    {
        // Inside a sample line of dataset 2, then between its lines.
        const std::size_t in_line = kDownload.find("721,", kFirst.size()) + 4;
        const std::size_t line_end = kDownload.find('\n', in_line) + 1;
        r.push_back({"pause_in_line_then_between_lines",
                     {kDownload.substr(0, in_line), kDownload.substr(in_line, line_end - in_line),
                      kDownload.substr(line_end)},
                     {kSplitPauseMs, kSplitPauseMs},
                     Row::None,
                     2,
                     {},
                     kDownload});
    }
    const std::string forged =
        kFirst + header("2", "2024/05/20 12:10:40") + "-- link interrupted --\r\n" + samples(8);
    r.push_back({"old_marker_text", {forged}, {}, Row::None, 2});
    r.push_back({"old_marker_text_paused",
                 split_in(forged, "-- link inter", 8),
                 {kLongPauseMs},
                 Row::None,
                 2});
    r.push_back({"long_line_without_line_feed",
                 {kFirst + std::string(1200 * 1024, 'x') + "\r\n" + kSecond},
                 {},
                 Row::None,
                 2});
    r.push_back({"unplug_mid_dataset",
                 {kFirst + kSecond.substr(0, kSecond.size() / 2)},
                 {},
                 Row::Unplug,
                 2,
                 kSecond.substr(kSecond.size() / 2) + kThird});
    // The piece "481,3498" of a sample line is lost with the link; the next bytes start a
    // dataset, whose header must not take it in.
    r.push_back({"outage_mid_line_then_new_dataset",
                 {kFirst + up_to(kSecond, "481,", 8)},
                 {},
                 Row::Unplug,
                 2,
                 kThird,
                 kFirst + kThird});
    r.push_back({"disconnect_mid_line_then_connect",
                 {kFirst + up_to(kSecond, "481,", 8)},
                 {},
                 Row::Reconnect,
                 1,
                 kThird,
                 kFirst});
    r.push_back(
        {"killed_mid_dataset", {kFirst + kSecond.substr(0, kSecond.size() / 2)}, {}, Row::Kill, 1});
    return r;
}

INSTANTIATE_TEST_SUITE_P(Cases, SavedReplay, ::testing::ValuesIn(rows()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace nivaro::link
