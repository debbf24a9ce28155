// nivaro-sim and `nivaro-cli download` together, through real pseudo-terminals.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/link/capture.hpp"
#include "core/link/link_test_helpers.hpp"
#include "core/link/serial_port.hpp"
#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"
#include "support/small_disk.hpp"

#ifdef NIVARO_SIM_PATH

namespace nivaro {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::read_file;
using testing::read_until_quiet;
using testing::TempDir;
namespace fs = std::filesystem;

std::map<std::string, std::string> files_in(const fs::path& dir) {
    std::map<std::string, std::string> files;
    if (!fs::exists(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir))
        files[e.path().filename().string()] = read_file(e.path());
    return files;
}

int run_cli(std::vector<std::string> args, const fs::path& err_file) {
    args.insert(args.begin(), NIVARO_CLI_PATH);
    Child cli(std::move(args), err_file.string());
    cli.rest_of_output();
    return cli.wait();
}

// Everything the simulator sends, read like the window reads it, until half a second of
// silence after the first bytes.
std::string receive_download(const std::string& device) {
    link::SerialPort port;
    EXPECT_EQ(port.open(device), "");
    return read_until_quiet(port);
}

std::string simulate(std::vector<std::string> options, const fs::path& capture_out) {
    options.insert(options.begin(), NIVARO_SIM_PATH);
    options.insert(options.end(), {"--fast", "--capture-out", capture_out.string()});
    Child sim(std::move(options));
    std::string bytes = receive_download(sim.first_line());
    EXPECT_EQ(sim.wait_for(10s), 0);
    EXPECT_EQ(read_file(capture_out), bytes);
    return bytes;
}

TEST(NivaroSim, GeneratedDownloadsAreDeterministicAndPlausible) {
    TempDir dir;
    const std::string a =
        simulate({"--datasets", "6", "--samples", "25", "--seed", "5"}, dir / "a");
    const std::string b =
        simulate({"--datasets", "6", "--samples", "25", "--seed", "5"}, dir / "b");
    const std::string c =
        simulate({"--datasets", "6", "--samples", "25", "--seed", "6"}, dir / "c");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    DownloadState store;
    ReplayStats stats = replay_capture(store, a);
    ASSERT_EQ(store.size(), 6u);
    EXPECT_EQ(stats.dropped, 0u);
    std::set<std::string_view> types;
    std::set<std::string> labels(store.listdataset.begin(), store.listdataset.end());
    EXPECT_EQ(labels.size(), 6u);  // distinct start times
    for (std::size_t i = 0; i < store.size(); ++i) {
        SCOPED_TRACE(i);
        const Header& h = store.header[i];
        EXPECT_EQ(store.dataset[i].size(), 26u);  // the column line and every sample
        const CalibrationRow* cal = find_calibration(h.at("Calibration"));
        ASSERT_NE(cal, nullptr);
        types.insert(cal->calib_type);
        double incubator = 0;
        ASSERT_TRUE(parse_decimal(h.at("Incubator Version"), incubator));
        EXPECT_FALSE(filter_calib_list(incubator, cal->calib_type).empty());
        for (const char* key :
             {"Serial", "Firmware Version", "Time start", "Detection E.Coli", "Detection T.C.",
              "E.Coli/100mL", "T.C./100mL", "Blank_blue", "Blank_orange"})
            EXPECT_EQ(h.count(key), 1u) << key;
    }
    EXPECT_EQ(types, (std::set<std::string_view>{"ECOLI_TC", "ENTERO"}));
    EXPECT_NE(a.find("\r\n"), std::string::npos);
}

// The download command stores what the window would, and exports exactly what convert exports
// from the same bytes.
TEST(DownloadCommand, WritesTheFilesConvertWritesFromTheSameBytes) {
    TempDir dir;
    Child sim({NIVARO_SIM_PATH, "--datasets", "5", "--samples", "30", "--seed", "3",
               "--capture-out", (dir / "sent.bin").string()});
    const std::string device = sim.first_line();
    int rc =
        run_cli({"download", "--port", device, "--out", (dir / "dl").string(), "--csv", "--capture",
                 (dir / "got.bin").string(), "--idle-exit", "1", "--label", "2=Kitchen tap"},
                dir / "dl.err");
    ASSERT_EQ(rc, 0) << read_file(dir / "dl.err");
    EXPECT_EQ(sim.wait_for(10s), 0);
    EXPECT_EQ(read_file(dir / "got.bin"), read_file(dir / "sent.bin"));

    ASSERT_EQ(run_cli({"convert", (dir / "sent.bin").string(), "--out", (dir / "cv").string(),
                       "--csv", "--label", "2=Kitchen tap"},
                      dir / "cv.err"),
              0);
    auto downloaded = files_in(dir / "dl");
    EXPECT_EQ(downloaded.size(), 5u);
    EXPECT_EQ(downloaded, files_in(dir / "cv"));
    EXPECT_NE(read_file(dir / "dl.err").find("received"), std::string::npos);
}

// A download whose first delimiter line lost its line feed keeps four datasets, and standard
// error says which one was closed at the next header and what was dropped.
TEST(DownloadCommand, SaysWhichDatasetsWereDamaged) {
    TempDir dir;
    std::string bytes = read_file(fs::path(NIVARO_TEST_DATA) / "download-4-datasets.txt");
    bytes.erase(bytes.find("DataSet:2") - 1, 1);
    { std::ofstream(dir / "damaged.txt", std::ios::binary) << bytes; }
    Child sim({NIVARO_SIM_PATH, "--capture", (dir / "damaged.txt").string(), "--fast"});
    const std::string device = sim.first_line();
    const int rc = run_cli({"download", "--port", device, "--out", (dir / "dl").string(), "--csv",
                            "--capture", (dir / "got.bin").string(), "--idle-exit", "1"},
                           dir / "dl.err");
    const std::string err = read_file(dir / "dl.err");
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(files_in(dir / "dl").size(), 4u);
    EXPECT_NE(err.find("nivaro-cli download: dataset 1: its closing line was damaged; closed "
                       "where the next header began\n"
                       "nivaro-cli download: dataset 1: 1 damaged line dropped\n"),
              std::string::npos)
        << err;
}

// Ctrl-C (or SIGTERM, as a service manager ends it) in the middle of a dataset ends the
// download; that dataset is incomplete and left out (exit 3, said on standard error), as
// convert of the saved capture leaves it out.
TEST(DownloadCommand, InterruptLeavesTheDatasetInProgressOut) {
    for (const int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig == SIGINT ? "SIGINT" : "SIGTERM");
        TempDir dir;
        Child sim({NIVARO_SIM_PATH, "--datasets", "3", "--samples", "40", "--seed", "4",
                   "--pause-ms", "25"});
        const std::string device = sim.first_line();
        Child cli({NIVARO_CLI_PATH, "download", "--port", device, "--out", (dir / "dl").string(),
                   "--csv", "--capture", (dir / "got.bin").string()},
                  (dir / "dl.err").string());
        ASSERT_TRUE(testing::wait_until([&] {
            const std::string got = read_file(dir / "got.bin");
            const std::size_t second = got.find("DataSet:2");
            return second != std::string::npos &&
                   std::count(got.begin() + std::ptrdiff_t(second), got.end(), ';') >= 6;
        }));
        cli.signal(sig);
        const int rc = cli.wait_for(10s);
        const std::string err = read_file(dir / "dl.err");
        EXPECT_EQ(rc, 3) << err;
        const std::string notice = "the download was cut: dataset 2 incomplete, not kept";
        EXPECT_NE(err.find("nivaro-cli download: " + notice), std::string::npos) << err;

        const std::string got = read_file(dir / "got.bin");
        EXPECT_EQ(got.find("DataSet:3"), std::string::npos);
        const auto journal = read_journal((dir / "got.bin").string()).entries;
        ASSERT_TRUE(journal.has_value());
        ASSERT_FALSE(journal->empty());
        EXPECT_EQ(journal->back().event, LinkEvent::Cut);
        auto downloaded = files_in(dir / "dl");
        EXPECT_EQ(downloaded.size(), 1u);
        ASSERT_EQ(run_cli({"convert", (dir / "got.bin").string(), "--out", (dir / "cv").string(),
                           "--csv"},
                          dir / "cv.err"),
                  3);
        EXPECT_NE(read_file(dir / "cv.err").find(notice), std::string::npos);
        EXPECT_EQ(downloaded, files_in(dir / "cv"));
    }
}

// The instrument vanishes in the middle of the download: the command keeps the datasets that
// closed, drops the one in progress (exit 3, said on standard error), and its capture holds
// every received byte and its journal the outage, so convert gives the same files. (Paced, so few
// bytes are in flight at the moment the far end closes; those are lost with it.)
TEST(DownloadCommand, VanishedInstrumentKeepsWhatClosedAndSaysWhatWasDropped) {
    TempDir dir;
    Child sim({NIVARO_SIM_PATH, "--datasets", "6", "--samples", "100", "--seed", "9",
               "--unplug-after", "12000", "--capture-out", (dir / "sent.bin").string()});
    const std::string device = sim.first_line();
    Child cli({NIVARO_CLI_PATH, "download", "--port", device, "--out", (dir / "dl").string(),
               "--csv", "--capture", (dir / "got.bin").string(), "--idle-exit", "1"},
              (dir / "dl.err").string());
    EXPECT_EQ(sim.wait_for(20s), 0);
    const int rc = cli.wait_for(20s);  // ends by itself: the instrument is gone
    const std::string err = read_file(dir / "dl.err");
    ASSERT_EQ(rc, 3) << err;
    EXPECT_NE(err.find("stopped answering"), std::string::npos);
    EXPECT_NE(err.find("the dataset in progress was dropped"), std::string::npos) << err;
    const std::string sent = read_file(dir / "sent.bin");
    const std::string got = read_file(dir / "got.bin");
    EXPECT_EQ(sent.size(), 12000u);
    // Exactly what arrived, nothing added; the outage is in the journal beside it, at its
    // byte, followed by the end of the connection.
    EXPECT_EQ(sent.compare(0, got.size(), got), 0);
    EXPECT_EQ(err.find("answers again"), std::string::npos);  // no byte came again
    const auto journal = read_journal((dir / "got.bin").string()).entries;
    ASSERT_TRUE(journal.has_value());
    ASSERT_EQ(journal->size(), 2u);
    EXPECT_EQ((*journal)[0].event, LinkEvent::Outage);
    EXPECT_EQ((*journal)[0].at, got.size());
    EXPECT_EQ((*journal)[1].event, LinkEvent::End);

    // convert says the same: the dataset dropped at the outage (exit 3), the same files.
    ASSERT_EQ(
        run_cli({"convert", (dir / "got.bin").string(), "--out", (dir / "cv").string(), "--csv"},
                dir / "cv.err"),
        3);
    auto downloaded = files_in(dir / "dl");
    EXPECT_GE(downloaded.size(), 2u);
    EXPECT_LT(downloaded.size(), 6u);
    EXPECT_EQ(downloaded, files_in(dir / "cv"));
}

TEST(NivaroSim, ACaptureThatIsAFolderIsRefusedWithAMessage) {
    TempDir dir;
    Child sim({NIVARO_SIM_PATH, "--capture", dir.path().string()}, (dir / "err").string());
    EXPECT_EQ(sim.rest_of_output(), "");
    EXPECT_EQ(sim.wait_for(10s), 1);
    EXPECT_EQ(read_file(dir / "err"),
              "nivaro-sim: " + dir.path().string() + " is a folder, not a capture file\n");
}

// The instrument vanishes before a dataset closed: the command still ends after the idle time,
// keeps the bytes and says there is nothing to export.
TEST(DownloadCommand, VanishingBeforeAnyCloseStillEnds) {
    TempDir dir;
    Child sim({NIVARO_SIM_PATH, "--datasets", "2", "--samples", "100", "--unplug-after", "600"});
    const std::string device = sim.first_line();
    Child cli({NIVARO_CLI_PATH, "download", "--port", device, "--out", (dir / "dl").string(),
               "--csv", "--capture", (dir / "got.bin").string(), "--idle-exit", "1"},
              (dir / "dl.err").string());
    const int rc = cli.wait_for(20s);
    const std::string err = read_file(dir / "dl.err");
    EXPECT_EQ(rc, 1) << err;
    EXPECT_NE(err.find("no dataset"), std::string::npos) << err;
    EXPECT_NE(read_file(dir / "got.bin").find("DataSet:1"), std::string::npos);
    EXPECT_TRUE(files_in(dir / "dl").empty());
}

// Before the port opens, the command checks what would refuse the download at its end: a
// capture that exists (kept untouched without --force) and an output folder it cannot write.
// The test holds the port itself: a command that got as far as the port would say it is busy.
TEST(DownloadCommand, ChecksCaptureAndOutputBeforeThePort) {
    TempDir dir;
    testing::Pty pty;
    link::SerialPort held;
    ASSERT_EQ(held.open(pty.path()), "");
    std::ofstream(dir / "old.bin") << "an earlier download";
    std::ofstream(dir / "file") << "x";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    };
    const std::string out = (dir / "dl").string();
    const Case cases[] = {
        {"existing capture",
         {"--out", out, "--capture", (dir / "old.bin").string()},
         "exists already"},
        {"capture in a missing folder",
         {"--out", out, "--capture", (dir / "no/x.bin").string()},
         "cannot save the capture"},
        {"output under a file", {"--out", (dir / "file" / "dl").string()}, "not a folder"},
        {"busy port",
         {"--out", out, "--capture", (dir / "new.bin").string()},
         "in use by another program"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"download", "--port", pty.path(), "--csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(run_cli(args, dir / "err"), 1) << c.what;
        EXPECT_NE(read_file(dir / "err").find(c.says), std::string::npos)
            << c.what << ": " << read_file(dir / "err");
    }
    EXPECT_EQ(read_file(dir / "old.bin"), "an earlier download");
    EXPECT_FALSE(fs::exists(dir / "new.bin"));  // made only once the port is open
    EXPECT_FALSE(fs::exists(dir / "dl"));
}

// Without --capture the bytes go to the saved-downloads folder, and the command says where.
// An edit naming a dataset that did not arrive is told and skipped; the rest is exported
// (exit 4).
// XDG_DATA_HOME pointed at a scratch folder for one test (children inherit it).
class ScratchDataHome {
  public:
    explicit ScratchDataHome(const fs::path& dir) {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
    }
    ~ScratchDataHome() {
        if (had_)
            ::setenv("XDG_DATA_HOME", old_.c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }

  private:
    bool had_ = false;
    std::string old_;
};

TEST(DownloadCommand, SavesTheBytesByItselfAndSkipsEditsOfMissingDatasets) {
    TempDir dir;
    ScratchDataHome data_home(dir / "data");
    Child sim({NIVARO_SIM_PATH, "--datasets", "3", "--samples", "30", "--seed", "5", "--fast",
               "--capture-out", (dir / "sent.bin").string()});
    const std::string device = sim.first_line();
    const int rc = run_cli({"download", "--port", device, "--out", (dir / "dl").string(), "--csv",
                            "--idle-exit", "1", "--label", "5=Nowhere", "--label", "2=Kitchen tap"},
                           dir / "dl.err");
    const std::string err = read_file(dir / "dl.err");
    EXPECT_EQ(rc, 4) << err;
    EXPECT_NE(err.find("dataset 5 did not arrive"), std::string::npos) << err;
    // The capture and the journal beside it.
    const auto saved = files_in(dir / "data" / "nivaro-downloader" / "downloads");
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(std::next(saved.begin())->first, saved.begin()->first + ".events");
    EXPECT_EQ(saved.begin()->second, read_file(dir / "sent.bin"));
    const fs::path saved_path =
        dir / "data" / "nivaro-downloader" / "downloads" / saved.begin()->first;
    EXPECT_NE(err.find("saving the received bytes to " + saved_path.string()), std::string::npos)
        << err;
    EXPECT_NE(err.find("library: 3 datasets (3 new)"), std::string::npos) << err;

    ASSERT_EQ(run_cli({"convert", (dir / "sent.bin").string(), "--out", (dir / "cv").string(),
                       "--csv", "--label", "2=Kitchen tap"},
                      dir / "cv.err"),
              0);
    EXPECT_EQ(files_in(dir / "dl").size(), 3u);
    EXPECT_EQ(files_in(dir / "dl"), files_in(dir / "cv"));

    // The library keeps the download and its label: listed with its source, and applied by
    // convert only when asked.
    Child list({NIVARO_CLI_PATH, "library", "list", "--label", "kitchen", "--format", "csv"});
    const std::string listed = list.rest_of_output();
    EXPECT_EQ(list.wait(), 0);
    EXPECT_NE(listed.find(";Kitchen tap;"), std::string::npos) << listed;
    EXPECT_NE(listed.find(saved_path.string()), std::string::npos) << listed;
    ASSERT_EQ(run_cli({"convert", (dir / "sent.bin").string(), "--out", (dir / "plain").string(),
                       "--csv"},
                      dir / "plain.err"),
              0);
    EXPECT_NE(files_in(dir / "plain"), files_in(dir / "dl"));
    ASSERT_EQ(run_cli({"convert", (dir / "sent.bin").string(), "--out", (dir / "saved").string(),
                       "--csv", "--with-saved-edits"},
                      dir / "saved.err"),
              0);
    EXPECT_EQ(files_in(dir / "saved"), files_in(dir / "dl"));
}

// A library that cannot take the download (damaged here): its datasets and the label wait in
// the queue beside it and the run succeeds; when the queue cannot be written either, the label
// is lost to the library and the run says so and fails.
TEST(DownloadCommand, EditsTheLibraryCannotKeepFailTheRun) {
    struct Case {
        const char* name;
        bool queue_writable;
        int status;
        const char* told;
    };
    const Case cases[] = {
        {"queued", true, 0, "3 datasets and 1 edits wait in "},
        {"lost", false, 1, "the edits given are not in the library"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ScratchDataHome data_home(dir / "data");
        const fs::path folder = dir / "data" / "nivaro-downloader";
        fs::create_directories(folder);
        std::ofstream(folder / "library.sqlite3") << "not a library";
        if (!c.queue_writable) fs::create_directory(folder / "library-queue.sqlite3");
        Child sim({NIVARO_SIM_PATH, "--datasets", "3", "--samples", "30", "--seed", "5", "--fast"});
        const std::string device = sim.first_line();
        const int rc = run_cli({"download", "--port", device, "--out", (dir / "dl").string(),
                                "--csv", "--idle-exit", "1", "--label", "2=Kitchen tap"},
                               dir / "dl.err");
        const std::string err = read_file(dir / "dl.err");
        EXPECT_EQ(rc, c.status) << err;
        EXPECT_NE(err.find(c.told), std::string::npos) << err;
        EXPECT_EQ(files_in(dir / "dl").size(), 3u);
    }
}

// The data folder on a full disk: the received bytes go beside the outputs, as when the folder
// cannot be made, and the command says so; with no room there either it fails and says why.
TEST(DownloadCommand, AFullDataDiskSendsTheDownloadToTheOutFolder) {
    testing::SmallDisk disk(64);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs to fill: " << disk.why_not();
    ScratchDataHome data_home(disk.path());
    const fs::path downloads = disk.path() / "nivaro-downloader" / "downloads";
    struct Case {
        const char* what;
        fs::path out;
        int exit;
        const char* says;
    };
    TempDir dir;
    const Case cases[] = {
        {"room beside the outputs", dir / "dl", 0, "; saved in "},
        {"the outputs on the full disk too", disk.path() / "dl", 1, "; nor in "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Child sim({NIVARO_SIM_PATH, "--datasets", "8", "--samples", "400", "--seed", "3", "--fast",
                   "--capture-out", (dir / "sent.bin").string()});
        const int rc = run_cli({"download", "--port", sim.first_line(), "--out", c.out.string(),
                                "--csv", "--idle-exit", "1"},
                               dir / "dl.err");
        const std::string err = read_file(dir / "dl.err");
        EXPECT_EQ(rc, c.exit) << err;
        EXPECT_NE(err.find("cannot save the download in " + downloads.string() +
                           ": cannot write: No space left on device" + c.says),
                  std::string::npos)
            << err;
        if (c.exit != 0) continue;
        std::string capture;
        for (const auto& [name, bytes] : files_in(c.out))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".txt") capture = bytes;
        EXPECT_TRUE(capture == read_file(dir / "sent.bin")) << err;
        EXPECT_GT(capture.size(), 64u * 1024);
        // The unfinished copy on the full disk is gone.
        EXPECT_TRUE(files_in(downloads).empty());
    }
}

TEST(DownloadCommand, RefusesAPortItCannotOpen) {
    TempDir dir;
    EXPECT_EQ(run_cli({"download", "--port", "/dev/nivaro-no-such-port", "--out",
                       (dir / "dl").string(), "--csv"},
                      dir / "err"),
              1);
    EXPECT_NE(read_file(dir / "err").find("/dev/nivaro-no-such-port"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "dl"));
    EXPECT_EQ(run_cli({"download", "--out", (dir / "dl").string(), "--csv"}, dir / "err"), 2);
    EXPECT_EQ(run_cli({"download", "--port", "/dev/ttyS0", "--out", (dir / "dl").string(), "--csv",
                       "--idle-exit", "0"},
                      dir / "err"),
              2);
    EXPECT_EQ(run_cli({"download", "--port", "/dev/ttyS0", "--out", (dir / "dl").string(), "--csv",
                       "--idle-exit", "86401"},
                      dir / "err"),
              2);
    EXPECT_NE(read_file(dir / "err").find("greater than 0 and at most 86400"), std::string::npos);
    // A device is never replaced by a capture, also with --force; refused before the port.
    EXPECT_EQ(run_cli({"download", "--port", "/dev/nivaro-no-such-port", "--out",
                       (dir / "dl").string(), "--csv", "--capture", "/dev/null", "--force"},
                      dir / "err"),
              1);
    EXPECT_NE(read_file(dir / "err").find("/dev/null is a device"), std::string::npos);
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
}

}  // namespace
}  // namespace nivaro

#endif
