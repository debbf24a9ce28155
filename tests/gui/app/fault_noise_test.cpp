// Noise on the line during a download: random bytes, invalid UTF-8, a megabyte-long line
// without a line feed and a flood of malformed sample lines, interleaved with a valid
// download. Nothing valid may be lost, memory must stay bounded and the window responsive.
#include <QComboBox>

#include <atomic>
#include <random>
#include <sstream>
#include <thread>

#include "core/link/capture.hpp"
#include "core/link/fault_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "window_fixture.hpp"

#ifdef NIVARO_SIM_PATH

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;

// Lines that are not valid UTF-8. Each would change the datasets if it were decoded anyway: a
// delimiter that would split a dataset, header entries that would overwrite the real ones.
const std::vector<std::string> kInvalidUtf8 = {
    "DataSet:7\xff\r\n",            // a delimiter with a stray byte
    "Serial:\xc3\x28\r\n",          // a lead byte without its continuation
    "Time start:\xed\xa0\x80\r\n",  // an encoded surrogate
    "\xc0\xaf"
    "Calibration:9.9.99\r\n",               // an overlong form
    "Blank_blue:\xf4\x90\x80\x80\r\n",      // above U+10FFFF
    "Serial:NV\xe2\x82\r\n",                // a sequence cut short
    "0,3546,3047,383,8.39,1.000;\xfe\r\n",  // a good sample row with a stray byte
    "DataSet:\x80\x80\x80\r\n",             // lone continuation bytes
};

// Writes a valid download into the pseudo-terminal with junk between its lines, and reports
// how much junk went out. Runs on its own thread: the window's reader reads the other end.
class NoisyWriter {
  public:
    NoisyWriter(Pty& pty, std::uint32_t seed, std::function<std::uint64_t()> bytes_handed_over)
        : pty_(pty), rng_(seed), handed_over_(std::move(bytes_handed_over)) {}

    static constexpr std::uint64_t kJunkTarget = 20u << 20;

    void write(const std::string& valid) {
        std::istringstream in(valid);
        std::string line;
        int datasets = 0;
        bool rows_seen = false;
        while (std::getline(in, line)) {
            line += '\n';
            if (line.rfind("DataSet:", 0) == 0) {
                ++datasets;
                rows_seen = false;
            }
            send(line);
            if (line.find(';') != std::string::npos) rows_seen = true;
            if (datasets == 3 && line.rfind("DataSet:", 0) == 0) endless_line();
            if (rng_() % 2 == 0) burst(rows_seen);
        }
        // Top up so the whole run carries at least the target amount of junk.
        while (junk_ < kJunkTarget)
            random_bytes(std::min<std::uint64_t>(kJunkTarget - junk_, 1u << 20));
    }

    std::uint64_t junk() const { return junk_; }

  private:
    void send(const std::string& bytes) {
        pty_.write(bytes);
        sent_ += bytes.size();
    }
    void send_junk(const std::string& bytes) {
        send(bytes);
        junk_ += bytes.size();
    }

    // One kind of junk, chosen at random. Malformed sample lines only come after a dataset's
    // first sample line: before it they would make its delimiter close an empty dataset, which
    // is the parser's documented behaviour, not a loss.
    void burst(bool rows_seen) {
        switch (rng_() % (rows_seen ? 3 : 2)) {
            case 0:
                random_bytes(16 * 1024 + rng_() % (160 * 1024));
                break;
            case 1:
                for (int i = 0; i < 3; ++i) send_junk(kInvalidUtf8[rng_() % kInvalidUtf8.size()]);
                break;
            default:
                malformed_rows(500 + rng_() % 2500);
                break;
        }
    }

    // Lines of random bytes that are never valid UTF-8 (a 0xFF at least every 64 bytes) and
    // hold neither ':' nor ';' nor 'D', so even a piece cut off by a time-out carries nothing.
    void random_bytes(std::uint64_t amount) {
        std::string line;
        while (amount > 0) {
            const std::size_t size = std::min<std::uint64_t>(amount, 1 + rng_() % 8192);
            line.clear();
            for (std::size_t i = 0; i + 1 < size; ++i) {
                char c = static_cast<char>(rng_() & 0xff);
                if (i % 64 == 0 || c == '\n' || c == ':' || c == ';' || c == 'D') c = '\xff';
                line += c;
            }
            line += '\n';
            send_junk(line);
            amount -= size;
        }
    }

    // Sample lines with a wrong number of fields (neither 6 nor 7).
    void malformed_rows(std::uint32_t count) {
        static const int kFieldCounts[] = {1, 2, 3, 4, 5, 8, 9, 12};
        std::string batch;
        for (std::uint32_t i = 0; i < count; ++i) {
            const int fields = kFieldCounts[rng_() % std::size(kFieldCounts)];
            for (int f = 0; f < fields; ++f)
                batch += (f ? "," : "") + std::to_string(rng_() % 4000);
            batch += ";\r\n";
        }
        send_junk(batch);
    }

    // 1.5 MB of text before its line feed: the reader hands it over in bounded pieces, the
    // rest with the line feed (a pause does not end a line).
    void endless_line() {
        std::string chunk(64 * 1024, 'x');
        for (int i = 0; i < 24; ++i) send_junk(chunk);
        send_junk("\n");
        const std::uint64_t target = sent_;
        wait_until([&] { return handed_over_() >= target; }, 30s);
    }

    Pty& pty_;
    std::mt19937 rng_;
    std::function<std::uint64_t()> handed_over_;
    std::uint64_t sent_ = 0;
    std::uint64_t junk_ = 0;
};

using FaultNoise = WindowTest;

TEST_F(FaultNoise, JunkOnTheLineLosesNothingValidAndKeepsTheWindowResponsive) {
    const std::string valid =
        simulated_download({"--datasets", "6", "--samples", "40", "--seed", "11"});
    DownloadState clean;
    replay_capture(clean, valid);
    ASSERT_EQ(clean.size(), 6u);

    const std::uint32_t seed = fault_seed(7);
    SCOPED_TRACE("seed " + std::to_string(seed) + " (NIVARO_FAULT_SEED)");
    Pty pty;
    connect_window(*window, pty.path());
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");

    const long rss_before = vm_rss_kb();
    long rss_peak = rss_before;
    TickWatch ticks([&] { rss_peak = std::max(rss_peak, vm_rss_kb()); });

    NoisyWriter writer(pty, seed, [this] { return window->reader().counters().bytes; });
    std::atomic<bool> written{false};
    std::string write_error;
    std::thread thread([&] {
        try {
            writer.write(valid);
        } catch (const std::exception& e) {
            write_error = e.what();
        }
        written = true;
    });
    const bool done = run_ui_until(
        [&] {
            if (!written) return false;
            const std::size_t n = store.size();
            return n >= 6 && window->dataset_optionmenu()->count() == int(n);
        },
        120s);
    thread.join();
    ticks.stop();
    ASSERT_EQ(write_error, "");
    ASSERT_TRUE(done) << "the valid datasets did not all arrive";
    EXPECT_GE(writer.junk(), NoisyWriter::kJunkTarget);

    // Give a straggling silence close (there must be none) the time to show.
    run_ui_until([] { return false; }, 700ms);
    EXPECT_EQ(store.size(), 6u);
    expect_same_datasets(snapshot(store), clean, 6);
    EXPECT_EQ(window->selected_dataset(), QString::fromStdString(clean.listdataset[0]));
    RecordProperty("junk_bytes", std::to_string(writer.junk()));
    RecordProperty("longest_tick_gap_ms", std::to_string(ticks.longest_ms()));
    RecordProperty("rss_growth_kb", std::to_string(rss_peak - rss_before));
    EXPECT_LT(ticks.longest_ms(), 2000) << "the UI thread stalled";
    EXPECT_GT(ticks.ticks(), 10);
    EXPECT_LT(rss_peak - rss_before, 200 * 1024)
        << "resident memory grew by " << (rss_peak - rss_before) / 1024 << " MB";
}

}  // namespace
}  // namespace nivaro::testing

#endif  // NIVARO_SIM_PATH
