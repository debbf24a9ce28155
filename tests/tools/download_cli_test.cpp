// nivaro-sim and `nivaro-cli download` together, through real pseudo-terminals.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>

#include "core/link/capture.hpp"
#include "core/link/link_test_helpers.hpp"
#include "core/link/serial_port.hpp"
#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"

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

// Ctrl-C ends the download; the dataset in progress is kept as silence would close it.
TEST(DownloadCommand, InterruptKeepsTheDatasetInProgress) {
    TempDir dir;
    Child sim(
        {NIVARO_SIM_PATH, "--datasets", "2", "--samples", "40", "--seed", "4", "--pause-ms", "25"});
    const std::string device = sim.first_line();
    Child cli({NIVARO_CLI_PATH, "download", "--port", device, "--out", (dir / "dl").string(),
               "--csv", "--capture", (dir / "got.bin").string()},
              (dir / "dl.err").string());
    ASSERT_TRUE(testing::wait_until([&] {
        std::string got = read_file(dir / "got.bin");
        return std::count(got.begin(), got.end(), ';') >= 6;
    }));
    cli.signal(SIGINT);
    EXPECT_EQ(cli.wait_for(10s), 0) << read_file(dir / "dl.err");

    const std::string got = read_file(dir / "got.bin");
    EXPECT_EQ(got.find("DataSet:2"), std::string::npos);
    auto downloaded = files_in(dir / "dl");
    EXPECT_EQ(downloaded.size(), 1u);
    ASSERT_EQ(
        run_cli({"convert", (dir / "got.bin").string(), "--out", (dir / "cv").string(), "--csv"},
                dir / "cv.err"),
        0);
    EXPECT_EQ(downloaded, files_in(dir / "cv"));
}

// The instrument vanishes in the middle of the download: the command keeps what arrived,
// exactly as convert reads its capture. (Paced, so few bytes are in flight at the moment the
// far end closes; those are lost with it.)
TEST(DownloadCommand, VanishedInstrumentKeepsWhatArrived) {
    TempDir dir;
    Child sim({NIVARO_SIM_PATH, "--datasets", "6", "--samples", "100", "--seed", "9",
               "--unplug-after", "12000", "--capture-out", (dir / "sent.bin").string()});
    const std::string device = sim.first_line();
    Child cli({NIVARO_CLI_PATH, "download", "--port", device, "--out", (dir / "dl").string(),
               "--csv", "--capture", (dir / "got.bin").string(), "--idle-exit", "1"},
              (dir / "dl.err").string());
    EXPECT_EQ(sim.wait_for(20s), 0);
    int rc = cli.wait_for(10s);
    if (rc == -1) {  // nothing complete arrived: end it rather than hang
        cli.signal(SIGINT);
        rc = cli.wait_for(10s);
    }
    ASSERT_EQ(rc, 0) << read_file(dir / "dl.err");
    EXPECT_NE(read_file(dir / "dl.err").find("stopped answering"), std::string::npos);
    const std::string sent = read_file(dir / "sent.bin");
    const std::string got = read_file(dir / "got.bin");
    EXPECT_EQ(sent.size(), 12000u);
    ASSERT_LE(got.size(), sent.size());
    EXPECT_EQ(sent.compare(0, got.size(), got), 0);  // what arrived is a prefix of what was sent

    ASSERT_EQ(
        run_cli({"convert", (dir / "got.bin").string(), "--out", (dir / "cv").string(), "--csv"},
                dir / "cv.err"),
        0);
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
}

}  // namespace
}  // namespace nivaro

#endif
