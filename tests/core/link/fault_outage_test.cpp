// The instrument vanishes in the middle of a dataset and comes back under the same path as
// another process that sends the rest of the stream: no stored dataset mixes the two transfers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "core/cli/convert.hpp"
#include "core/link/capture.hpp"
#include "core/link/fault_helpers.hpp"
#include "core/link/serial_reader.hpp"

#ifdef NIVARO_SIM_PATH

namespace nivaro::link {
namespace {

using namespace std::chrono_literals;
using testing::Child;
using testing::TempDir;
using testing::wait_until;
namespace fs = std::filesystem;

class NoPorts : public PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {}; }
};

std::string csv_of(const Dataset& d) {
    NoNotes notes;
    return cli::dataset_csv(d, 0, notes);
}

void write_file(const fs::path& p, std::string_view bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// Where to cut: `at_line_byte` bytes into the `line`-th line after the delimiter of dataset
// `dataset` (from 1). Lines of the generated stream are far longer than the offsets used.
std::size_t cut_point(const std::string& stream, int dataset, int line, std::size_t at_line_byte) {
    std::size_t at = stream.find("DataSet:" + std::to_string(dataset));
    for (int i = 0; i < line; ++i) at = stream.find('\n', at) + 1;
    return at + at_line_byte;
}

TEST(FaultOutage, RestOfTheStreamFromAnotherProcessNeverMixesIntoADataset) {
    const std::string full =
        testing::simulated_download({"--datasets", "6", "--samples", "40", "--seed", "11"});
    DownloadState original_state;
    replay_capture(original_state, full);
    const std::vector<Dataset> original = to_datasets(std::move(original_state));
    ASSERT_EQ(original.size(), 6u);
    std::map<std::string, int> original_csv;
    for (const Dataset& d : original) ++original_csv[csv_of(d)];

    struct Cut {
        const char* where;
        std::size_t at;
    };
    const Cut cuts[] = {
        {"in a sample line of dataset 3", cut_point(full, 3, 30, 3)},
        {"in a header line of dataset 4", cut_point(full, 4, 6, 4)},
        {"right before the line feed of a sample line", cut_point(full, 2, 25, 0) - 1},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.where);
        TempDir dir;
        write_file(dir / "full.bin", full);
        write_file(dir / "rest.bin", std::string_view(full).substr(cut.at));
        // The first instrument sends up to the cut at 115200 baud and vanishes; the second is
        // ready with the rest behind a path of its own.
        Child first({NIVARO_SIM_PATH, "--capture", (dir / "full.bin").string(), "--unplug-after",
                     std::to_string(cut.at)});
        Child second({NIVARO_SIM_PATH, "--capture", (dir / "rest.bin").string(), "--fast"});
        const std::string first_device = first.first_line();
        const std::string second_device = second.first_line();
        const fs::path path = dir / "ttyUSB0";
        fs::create_symlink(first_device, path);

        DatasetStore store;
        std::atomic<int> interrupted{0};
        ReaderEvents events;
        events.on_transfer_interrupted = [&](DroppedDataset d) { interrupted += d.dropped; };
        SerialReader reader(store, std::make_unique<NoPorts>(), std::move(events));
        reader.set_timing(SerialReader::kReadTimeoutMs, 1.0);  // a shorter silence: quicker
        reader.start();
        ASSERT_EQ(reader.connect_serial(path.string() + ": USB serial"), "");
        ASSERT_TRUE(wait_until([&] { return reader.counters().failing; }, 30s));
        // The instrument is back under the same path: another process, the rest of the stream.
        fs::remove(path);
        fs::create_symlink(second_device, path);
        ASSERT_TRUE(wait_until([&] { return store.size() == original.size() - 1; }, 30s))
            << store.size();
        std::this_thread::sleep_for(700ms);  // time for a wrong close to show
        reader.stop();
        EXPECT_EQ(interrupted, 1);

        // Each stored dataset is a dataset of the original stream, whole; exactly the one in
        // progress at the cut is missing.
        const std::vector<Dataset> stored = store.datasets();
        ASSERT_EQ(stored.size(), original.size() - 1);
        std::map<std::string, int> left = original_csv;
        for (std::size_t i = 0; i < stored.size(); ++i) {
            const auto found = left.find(csv_of(stored[i]));
            ASSERT_TRUE(found != left.end() && found->second > 0)
                << "dataset " << i + 1 << " is no dataset of the original stream";
            --found->second;
        }
        // The line cut by the outage became no row: its tail would parse as a sample.
        const std::size_t line_end = full.find('\n', cut.at);
        std::string tail = full.substr(cut.at, line_end - cut.at);
        for (const Dataset& d : stored)
            for (const Row& row : d.rows)
                EXPECT_NE(tail.rfind(std::string(row[0]) + "," + std::string(row[1]), 0), 0u);
        EXPECT_EQ(first.wait_for(10s), 0);
    }
}

}  // namespace
}  // namespace nivaro::link

#endif  // NIVARO_SIM_PATH
