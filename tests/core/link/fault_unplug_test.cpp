// The instrument vanishing in the middle of a download: the reader neither crashes nor hangs,
// every dataset closed before the cut stays intact, the one in progress is dropped rather than
// kept half, Disconnect works and the next connection downloads normally.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <utility>

#include "core/link/capture.hpp"
#include "core/link/fault_helpers.hpp"
#include "core/link/serial_reader.hpp"

#ifdef NIVARO_SIM_PATH

namespace nivaro::link {
namespace {

using namespace std::chrono_literals;
using testing::Pty;
using testing::wait_until;

class NoPorts : public PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {}; }
};

// A reader whose received pieces are recorded, as the window's capture would record them.
class Unplug : public ::testing::Test {
  protected:
    void SetUp() override {
        ReaderEvents events;
        events.on_raw = [this](std::string_view bytes) {
            std::lock_guard<std::mutex> g(mutex_);
            received_ += bytes;
        };
        events.on_dataset_closed = [this] { ++closes_; };
        reader_ =
            std::make_unique<SerialReader>(store_, std::make_unique<NoPorts>(), std::move(events));
        reader_->set_timing(SerialReader::kReadTimeoutMs, 1.0);  // a shorter silence: quicker
        reader_->start();
    }
    void TearDown() override { reader_.reset(); }

    std::string take_received() {
        std::lock_guard<std::mutex> g(mutex_);
        return std::exchange(received_, {});
    }
    void disconnect_like_the_window() {
        reader_->disconnect_serial();
        store_.clear();
    }

    // A whole download from nivaro-sim through the reader. Checks that the store equals the
    // replay of the simulator's own record of the bytes, then disconnects; returns that replay
    // and the bytes.
    std::pair<std::string, std::unique_ptr<DownloadState>> download_from_simulator() {
        testing::TempDir dir;
        const std::string capture = (dir / "sent.bin").string();
        testing::Child sim({NIVARO_SIM_PATH, "--datasets", "20", "--samples", "30", "--seed", "3",
                            "--fast", "--capture-out", capture});
        const std::string device = sim.first_line();
        closes_ = 0;
        take_received();
        EXPECT_EQ(reader_->connect_serial(device + ": nivaro-sim"), "");
        EXPECT_TRUE(wait_until([&] { return closes_ == 20; }, 30s)) << closes_;
        const std::string bytes = testing::read_file(capture);
        auto replayed = std::make_unique<DownloadState>();
        replay_capture(*replayed, bytes);
        EXPECT_EQ(store_.size(), 20u);
        testing::expect_same_datasets(testing::snapshot(store_), *replayed,
                                      std::min<std::size_t>(store_.size(), replayed->size()));
        EXPECT_EQ(take_received(), bytes);
        disconnect_like_the_window();
        EXPECT_EQ(sim.wait_for(10s), 0);  // it ends when the port closes
        return {bytes, std::move(replayed)};
    }

    DatasetStore store_;
    std::unique_ptr<SerialReader> reader_;
    std::atomic<int> closes_{0};
    std::mutex mutex_;
    std::string received_;
};

// Ten cuts at random points of a 20-dataset download. At even cuts the reader has taken every
// whole line before the line dies (deterministic content); at odd cuts the line dies at once,
// and what the reader had not yet read is lost with the device, as with a pulled cable.
TEST_F(Unplug, VanishingAtRandomPointsKeepsClosedDatasetsIntact) {
    const auto [full, clean] = download_from_simulator();
    ASSERT_EQ(clean->size(), 20u);
    ASSERT_FALSE(HasFailure());

    const std::uint32_t seed = testing::fault_seed(20240520);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<std::size_t> pick(1, full.size() - 1);
    std::size_t kept_total = 0;
    for (int i = 0; i < 10; ++i) {
        const std::size_t cut = pick(rng);
        const bool lines_taken = i % 2 == 0;
        std::ostringstream where;
        where << "seed " << seed << " (NIVARO_FAULT_SEED), cut " << i << " after byte " << cut
              << " of " << full.size() << (lines_taken ? ", whole lines read first" : ", abrupt");
        SCOPED_TRACE(where.str());

        auto pty = std::make_unique<Pty>();
        ASSERT_EQ(reader_->connect_serial(pty->path() + ": USB serial"), "");
        pty->write(std::string_view(full).substr(0, cut));
        const std::size_t last_lf = full.rfind('\n', cut - 1);
        const std::size_t whole = last_lf == std::string::npos ? 0 : last_lf + 1;
        if (lines_taken) {
            ASSERT_TRUE(wait_until([&] { return reader_->counters().bytes >= whole; }, 10s));
        }
        pty->close_master();
        ASSERT_TRUE(wait_until([&] { return reader_->counters().failing; }, 5s));
        EXPECT_TRUE(reader_->connected());  // the link stays up until Disconnect

        // What arrived is a prefix of what was sent: nothing invented, nothing reordered.
        const std::string received = take_received();
        ASSERT_LE(received.size(), cut);
        ASSERT_EQ(received, full.substr(0, received.size()));
        if (lines_taken) {
            EXPECT_GE(received.size(), whole);
        }

        // The whole lines as the link handed them over (a line cut by the outage is lost),
        // without the silence at the end: the datasets whose delimiter line arrived.
        DownloadState by_delimiter;
        for (std::size_t at = 0, lf; (lf = received.find('\n', at)) != std::string::npos;
             at = lf + 1)
            feed_line(by_delimiter, std::string_view(received).substr(at, lf + 1 - at));
        {
            const DownloadState stored = testing::snapshot(store_);
            // The dataset the cut left open was dropped at the outage: what stays is every
            // dataset whose delimiter arrived, each the same as in the uncut download.
            EXPECT_EQ(stored.size(), by_delimiter.size());
            testing::expect_same_datasets(stored, by_delimiter,
                                          std::min(stored.size(), by_delimiter.size()));
            testing::expect_same_datasets(stored, *clean, std::min(stored.size(), clean->size()));
            EXPECT_EQ(stored.dataflag, 0);
            EXPECT_TRUE(stored.dataset_current.empty());
            EXPECT_TRUE(stored.resync);  // waiting for the next delimiter line
            kept_total += stored.size();
        }

        disconnect_like_the_window();
        EXPECT_FALSE(reader_->connected());
        EXPECT_FALSE(reader_->counters().failing);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(kept_total, 0u);  // the cuts did keep datasets to compare

    // A new connection after all that downloads everything again.
    const auto again = download_from_simulator();
    EXPECT_EQ(again.first, full);
}

}  // namespace
}  // namespace nivaro::link

#endif  // NIVARO_SIM_PATH
