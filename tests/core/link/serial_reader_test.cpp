#include "core/link/serial_reader.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/link/capture.hpp"
#include "core/link/capture_writer.hpp"
#include "core/link/download_file.hpp"
#include "core/link/link_test_helpers.hpp"

namespace nivaro::link {
namespace {

using namespace std::chrono_literals;
using testing::kTestReadTimeoutMs;
using testing::Pty;
using testing::wait_until;

// The silence that closes the last dataset in these tests: the pseudo-terminal gets each
// piece in one write, so no pause inside a piece can come near it.
constexpr double kTestSilenceS = 0.25;
// Reads without a byte that together last longer than twice that silence.
constexpr auto kReadsPastTheSilence =
    static_cast<std::uint64_t>(2 * kTestSilenceS * 1000 / kTestReadTimeoutMs) + 1;

const std::string kHeader =
    "DataSet:1\r\nSerial:NV23-00412\r\nFirmware Version:1.29\r\nIncubator Version:3.5\r\n"
    "Calibration:1.6.40\r\nTime start:2024/05/20 11:32:02\r\n";
const std::string kSamples =
    "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\r\n"
    "0,3546,3047,383,8.39,1.000;\r\n241,3544,3040,384,14.59,1.000;\r\n";

class FakeLister : public PortLister {
  public:
    std::vector<std::string> list_port_labels() override {
        std::lock_guard<std::mutex> g(mutex);
        ++calls;
        return labels;
    }
    void set(std::vector<std::string> l) {
        std::lock_guard<std::mutex> g(mutex);
        labels = std::move(l);
    }
    int call_count() {
        std::lock_guard<std::mutex> g(mutex);
        return calls;
    }

    std::mutex mutex;
    std::vector<std::string> labels;
    int calls = 0;
};

// A reader over a store, with its events recorded.
class ReaderTest : public ::testing::Test {
  protected:
    void make_reader(ReaderEvents extra = {}) {
        auto lister = std::make_unique<FakeLister>();
        fake = lister.get();
        ReaderEvents events = std::move(extra);
        events.on_ports = [this](std::vector<std::string> labels) {
            std::lock_guard<std::mutex> g(mutex);
            scans.push_back(std::move(labels));
        };
        events.on_dataset_closed = [this] { ++closes; };
        reader = std::make_unique<SerialReader>(store, std::move(lister), std::move(events));
        // A short read time-out and silence keep the tests quick.
        reader->set_timing(kTestReadTimeoutMs, kTestSilenceS);
    }
    void SetUp() override { make_reader(); }
    // The reader thread calls into the members below: end it before they go.
    void TearDown() override { reader.reset(); }

    std::size_t stored() { return store.size(); }
    // Waits until the reader made `n` more reads. While no byte comes each read lasts one
    // read time-out, so at least that much silence passed, as the reader measures it.
    bool wait_reads(std::uint64_t n) {
        const std::uint64_t target = reader->counters().read_attempts + n;
        return wait_until([&] { return reader->counters().read_attempts >= target; });
    }
    std::vector<std::vector<std::string>> scans_seen() {
        std::lock_guard<std::mutex> g(mutex);
        return scans;
    }
    // What the window's Disconnect does with the store after the link is closed.
    void disconnect_like_the_window() {
        reader->disconnect_serial();
        store.clear();
    }

    DatasetStore store;
    FakeLister* fake = nullptr;
    std::unique_ptr<SerialReader> reader;
    std::mutex mutex;
    std::vector<std::vector<std::string>> scans;
    std::atomic<int> closes{0};
};

TEST_F(ReaderTest, SilenceClosesTheLastDatasetOnlyAfterSampleLines) {
    Pty pty;
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty.path() + ": pseudo-terminal"), "");
    EXPECT_TRUE(reader->connected());

    // Header lines followed by silence: nothing closes, however long the silence lasts.
    pty.write(kHeader);
    ASSERT_TRUE(wait_until([&] { return reader->counters().lines == 6; }));
    ASSERT_TRUE(wait_reads(kReadsPastTheSilence));
    EXPECT_EQ(stored(), 0u);

    pty.write(kSamples);
    ASSERT_TRUE(wait_until([&] { return closes == 1; }));
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(store.dataset(0)->rows.size(), 3u);
    EXPECT_EQ(store.labels(), std::vector<std::string>{"1 - 2024/05/20 11:32:02"});
    // Silence after the close closes nothing more.
    ASSERT_TRUE(wait_reads(kReadsPastTheSilence));
    EXPECT_EQ(stored(), 1u);
    LinkCounters c = reader->counters();
    EXPECT_EQ(c.lines, 9u);
    EXPECT_EQ(c.bytes, kHeader.size() + kSamples.size());
    EXPECT_EQ(c.datasets_closed, 1u);
    EXPECT_TRUE(c.connected);
    EXPECT_FALSE(c.failing);
}

TEST_F(ReaderTest, ConnectRefusesLabelsWithoutADevice) {
    for (const std::string label :
         {"", " ", "Please select Port", "/dev/nivaro-no-such-port: USB serial"}) {
        SCOPED_TRACE(label);
        EXPECT_NE(reader->connect_serial(label), "");
        EXPECT_FALSE(reader->connected());
    }
    EXPECT_NE(reader->connect_serial("/dev/nivaro-no-such-port: USB serial")
                  .find("/dev/nivaro-no-such-port"),
              std::string::npos);
}

// The device of a label is the text before ": ", so a device path with ':' in it (every
// /dev/serial/by-path/ name) opens, and a label that is a device alone still works.
TEST_F(ReaderTest, DeviceIsTheLabelBeforeItsSeparator) {
    struct Case {
        const char* label;
        const char* device;
    };
    const Case cases[] = {
        {"/dev/ttyUSB0: FT232R USB UART", "/dev/ttyUSB0"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0: FT232R",
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0",
         "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0"},
        {"/dev/ttyS0: Nivaro: port: 2", "/dev/ttyS0"},
        {"/dev/ttyACM0", "/dev/ttyACM0"},
    };
    for (const Case& c : cases) EXPECT_EQ(port_device(c.label), c.device) << c.label;

    Pty pty;
    testing::TempDir dir;
    const auto by_path = dir / "pci-0000:00:14.0-usb-0:2:1.0-port0";
    std::filesystem::create_symlink(pty.path(), by_path);
    for (const std::string& label : {by_path.string() + ": FT232R USB UART", by_path.string()}) {
        ASSERT_EQ(reader->connect_serial(label), "") << label;
        EXPECT_FALSE(pty.slave_closed());
        reader->disconnect_serial();
        EXPECT_TRUE(pty.slave_closed());
        EXPECT_FALSE(reader->connected());
    }
}

// A port that another reader (or program) holds is refused with a clear reason.
TEST_F(ReaderTest, BusyPortIsRefused) {
    Pty pty;
    DatasetStore other_store;
    SerialReader other(other_store, std::make_unique<FakeLister>(), {});
    ASSERT_EQ(other.connect_serial(pty.path() + ": USB serial"), "");
    EXPECT_NE(reader->connect_serial(pty.path() + ": USB serial").find("in use by another program"),
              std::string::npos);
    const ConnectFailure f = reader->last_connect_failure();
    EXPECT_EQ(f.device, pty.path());
    EXPECT_EQ(f.reason, kPortInUse);
    EXPECT_FALSE(reader->connected());
    other.disconnect_serial();
    EXPECT_EQ(reader->connect_serial(pty.path() + ": USB serial"), "");

    EXPECT_NE(reader->connect_serial(kHeader), "");  // already connected
    reader->disconnect_serial();
    EXPECT_NE(reader->connect_serial("Please select Port"), "");
    EXPECT_EQ(reader->last_connect_failure().device, "");
}

// A line read just before a Disconnect must not reach the store after it, not even when the
// next Connect comes before the reader hands the line over.
TEST_F(ReaderTest, LineInFlightAtDisconnectIsNotStoredAfterIt) {
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool in_flight = false, release = false;
    ReaderEvents events;
    events.on_raw = [&](std::string_view bytes) {
        if (bytes.find("Stale") == std::string_view::npos) return;
        std::unique_lock<std::mutex> lock(gate_mutex);
        in_flight = true;
        gate.notify_all();
        gate.wait(lock, [&] { return release; });
    };
    make_reader(std::move(events));
    Pty first, second;
    reader->start();
    ASSERT_EQ(reader->connect_serial(first.path()), "");
    first.write(kHeader + kSamples + "Stale:1\r\n");
    {
        std::unique_lock<std::mutex> lock(gate_mutex);
        ASSERT_TRUE(gate.wait_for(lock, 20s, [&] { return in_flight; }));
    }
    disconnect_like_the_window();
    ASSERT_EQ(reader->connect_serial(second.path()), "");
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    second.write("Fresh:2\r\n");
    ASSERT_TRUE(wait_until([&] {
        return store.read([](const DownloadState& s) { return s.header_current.count("Fresh"); }) ==
               1;
    }));
    store.read([](const DownloadState& s) {
        EXPECT_EQ(s.header_current.count("Stale"), 0u);
        EXPECT_EQ(s.header_current.count("Serial"), 0u);
        EXPECT_EQ(s.size(), 0u);
        EXPECT_FALSE(s.dataflag);
    });
}

// A line read just before a Disconnect but handed over after it: the capture keeps it (every
// received byte is saved), and the journal's "cut" names the bytes the store took, before it,
// so the saved download gives exactly what the link kept, the same dataset cut.
TEST_F(ReaderTest, ALineInFlightAtDisconnectIsSavedAfterTheCut) {
    std::mutex gate_mutex;
    std::condition_variable gate;
    bool in_flight = false, release = false;
    ReaderEvents events;
    events.on_raw = [&](std::string_view bytes) {
        if (bytes.find("DataSet:3") == std::string_view::npos) return;
        std::unique_lock<std::mutex> lock(gate_mutex);
        in_flight = true;
        gate.notify_all();
        gate.wait(lock, [&] { return release; });
    };
    make_reader(std::move(events));
    testing::TempDir dir;
    CaptureWriter writer;
    auto capture = writer.create_on_first_byte({dir.path().string()}, "cap.txt");
    const std::string path = (dir / "cap.txt").string();
    Pty pty;
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty.path(), capture), "");
    const std::string taken = kHeader + kSamples + "DataSet:2\r\n" + kSamples;
    pty.write(taken + "DataSet:3\r\n");
    {
        std::unique_lock<std::mutex> lock(gate_mutex);
        ASSERT_TRUE(gate.wait_for(lock, 20s, [&] { return in_flight; }));
    }
    EXPECT_EQ(reader->disconnect_serial(), 2u);  // dataset 2 was arriving
    EXPECT_EQ(store.size(), 1u);
    EXPECT_FALSE(store.rows_seen());
    {
        std::lock_guard<std::mutex> lock(gate_mutex);
        release = true;
    }
    gate.notify_all();
    capture.reset();
    ASSERT_TRUE(wait_until([&] {
        writer.drain();
        const auto journal = read_journal(path).entries;
        return journal && !journal->empty();
    }));
    EXPECT_EQ(testing::read_file(path), taken + "DataSet:3\r\n");
    const auto journal = read_journal(path).entries;
    ASSERT_EQ(journal->size(), 1u);
    EXPECT_EQ(journal->back().event, LinkEvent::Cut);
    EXPECT_EQ(journal->back().at, taken.size());
    DownloadFile saved = read_download_file(path);
    EXPECT_EQ(saved.state.size(), 1u);
    EXPECT_EQ(cut_notice(saved.stats), "the download was cut: dataset 2 incomplete, not kept");
    EXPECT_EQ(store.size(), 1u);  // the late line changed nothing
}

TEST_F(ReaderTest, DisconnectInTheMiddleOfADownloadEmptiesTheStore) {
    Pty pty;
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty.path()), "");
    pty.write(kHeader + kSamples + "DataSet:2\r\n" + kSamples);
    ASSERT_TRUE(wait_until([&] { return reader->counters().lines == 13; }));
    disconnect_like_the_window();
    pty.write(kSamples);  // nobody reads these
    std::this_thread::sleep_for(kReadsPastTheSilence * kTestReadTimeoutMs * 1ms);
    store.read([](const DownloadState& s) {
        EXPECT_EQ(s.size(), 0u);
        EXPECT_TRUE(s.dataset_current.empty());
        EXPECT_TRUE(s.header_current.empty());
        EXPECT_FALSE(s.dataflag);
    });
}

TEST_F(ReaderTest, VanishedInstrumentKeepsTheReaderResponsiveWithoutSpinning) {
    auto pty = std::make_unique<Pty>();
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty->path()), "");
    pty->write(kHeader);
    ASSERT_TRUE(wait_until([&] { return reader->counters().lines == 6; }));
    pty->close_master();
    ASSERT_TRUE(wait_until([&] { return reader->counters().failing; }));
    EXPECT_TRUE(reader->connected());  // the link stays up until Disconnect
    // Another program's terminal, which the system numbers like the vanished one.
    const std::string vanished = pty->path();
    Pty unrelated;

    // Each retry waits about one read time-out: a handful over twenty of them, not thousands.
    std::uint64_t before = reader->counters().read_attempts;
    std::this_thread::sleep_for(20 * kTestReadTimeoutMs * 1ms);
    EXPECT_LE(reader->counters().read_attempts - before, 30u);
    // A pseudo-terminal is never opened again by its path: that terminal is not read.
    if (unrelated.path() == vanished) EXPECT_TRUE(unrelated.slave_closed());
    EXPECT_TRUE(reader->counters().failing);

    reader->disconnect_serial();
    EXPECT_FALSE(reader->connected());
    EXPECT_FALSE(reader->counters().failing);

    Pty next;
    ASSERT_EQ(reader->connect_serial(next.path()), "");
    next.write(kHeader + kSamples);
    ASSERT_TRUE(wait_until([&] { return closes == 1; }));
    EXPECT_FALSE(reader->counters().failing);
}

// Records a connection's capture.
class RecordingCapture : public CaptureSink {
  public:
    void write(std::string_view bytes) override {
        std::lock_guard<std::mutex> g(mutex_);
        bytes_ += bytes;
    }
    void dataset_closed() override { ++syncs; }
    void link_event(LinkEvent event) override {
        std::lock_guard<std::mutex> g(mutex_);
        journal_.push_back({event, bytes_.size()});
    }
    std::string bytes() {
        std::lock_guard<std::mutex> g(mutex_);
        return bytes_;
    }
    std::vector<JournalEntry> journal() {
        std::lock_guard<std::mutex> g(mutex_);
        return journal_;
    }
    std::atomic<int> syncs{0};

  private:
    std::mutex mutex_;
    std::string bytes_;
    std::vector<JournalEntry> journal_;
};

// An instrument that comes back under the same device path (a USB adapter plugged in again):
// the reader reopens it. The dataset that was in progress is dropped, the rest of the old
// transfer is ignored, and the next dataset starts clean. The capture holds every byte, and
// exactly those; the outage goes to its journal.
TEST_F(ReaderTest, AfterAnOutageTheNextDatasetStartsClean) {
    std::mutex m;
    std::vector<DroppedDataset> interrupted;
    ReaderEvents events;
    events.on_transfer_interrupted = [&](DroppedDataset d) {
        std::lock_guard<std::mutex> g(m);
        interrupted.push_back(d);
    };
    make_reader(std::move(events));
    testing::TempDir dir;
    const auto link = dir / "ttyUSB0";
    auto first = std::make_unique<Pty>();
    Pty second;
    std::filesystem::create_symlink(first->path(), link);
    reader->start();
    auto capture = std::make_shared<RecordingCapture>();
    ASSERT_EQ(reader->connect_serial(link.string() + ": USB serial", capture), "");
    const std::string before = kHeader + kSamples + "DataSet:2\r\n" + kHeader + kSamples;
    first->write(before + "34800,1572,30");
    ASSERT_TRUE(wait_until([&] { return reader->counters().lines == 19; }));

    // Unplugged: the path goes away, reads and reopen attempts fail.
    std::filesystem::remove(link);
    first->close_master();
    ASSERT_TRUE(wait_until([&] { return reader->counters().failing; }));
    EXPECT_TRUE(reader->connected());
    {
        std::lock_guard<std::mutex> g(m);
        ASSERT_EQ(interrupted.size(), 1u);
        EXPECT_TRUE(interrupted[0].dropped);
        EXPECT_EQ(interrupted[0].rows, 2u);
    }
    EXPECT_EQ(reader->counters().datasets_dropped, 1u);
    EXPECT_EQ(reader->counters().rows_dropped, 2u);

    std::filesystem::create_symlink(second.path(), link);
    ASSERT_TRUE(wait_until([&] { return !second.slave_closed(); }));  // opened again
    EXPECT_TRUE(reader->counters().failing);  // until the instrument sends again
    const std::string after =
        "00,397,28.01,1.000;\r\n241,3544,3040,384,14.59,1.000;\r\n"
        "Time start:2024/05/21 09:00:00\r\n" +
        kHeader + kSamples;
    second.write(after);
    ASSERT_TRUE(wait_until([&] { return closes == 2; }));
    EXPECT_FALSE(reader->counters().failing);
    store.read([](const DownloadState& s) {
        ASSERT_EQ(s.size(), 2u);
        EXPECT_EQ(s.dataset[0], s.dataset[1]);  // the same rows: nothing of the old tail
        EXPECT_EQ(s.header[0], s.header[1]);
        EXPECT_EQ(s.listdataset[1], "2 - 2024/05/20 11:32:02");
    });
    // Every received byte and nothing else, the outage at its byte, one flush per close.
    const std::string got = capture->bytes();
    EXPECT_EQ(got, before + "34800,1572,30" + after);
    std::vector<JournalEntry> journal = capture->journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal[0].event, LinkEvent::Outage);
    EXPECT_EQ(journal[0].at, (before + "34800,1572,30").size());
    EXPECT_EQ(capture->syncs, 2);
    journal.push_back({LinkEvent::End, got.size()});
    DownloadState replayed;
    replay_capture(replayed, got, journal);
    store.read([&](const DownloadState& s) {
        EXPECT_EQ(s.header, replayed.header);
        EXPECT_EQ(s.dataset, replayed.dataset);
    });
    reader.reset();  // before the ptys and `interrupted` go: the reader reports into them
}

TEST_F(ReaderTest, StopWhileConnectedEndsTheThreadAndClosesThePort) {
    Pty pty;
    reader->start();
    ASSERT_EQ(reader->connect_serial(pty.path()), "");
    pty.write("Serial:NV23-0");  // a read is waiting for the rest of this line
    ASSERT_TRUE(wait_until([&] { return reader->counters().read_attempts > 0; }));
    reader->stop();
    EXPECT_FALSE(reader->connected());
    EXPECT_TRUE(pty.slave_closed());
}

TEST_F(ReaderTest, IdleRescansReachOnPortsAndPauseWhileConnected) {
    fake->set({"/dev/ttyUSB0: FT232R USB UART"});
    reader->set_rescan_period(0.05);
    EXPECT_EQ(reader->load_ports_list(), fake->labels);
    reader->start();
    ASSERT_TRUE(wait_until([&] { return !scans_seen().empty(); }));
    EXPECT_EQ(scans_seen().back(), std::vector<std::string>{"/dev/ttyUSB0: FT232R USB UART"});

    fake->set({});  // the port was unplugged
    ASSERT_TRUE(wait_until([&] { return scans_seen().back() == std::vector<std::string>{" "}; }));
    fake->set({"/dev/ttyUSB0: FT232R USB UART", "/dev/ttyUSB1: CP2102"});
    ASSERT_TRUE(wait_until([&] { return scans_seen().back().size() == 2; }));

    // The thread waits between rescans rather than spinning: at most one per period.
    int calls = fake->call_count();
    std::this_thread::sleep_for(250ms);
    EXPECT_LE(fake->call_count() - calls, 8);

    Pty pty;
    ASSERT_EQ(reader->connect_serial(pty.path()), "");
    ASSERT_TRUE(wait_reads(1));  // the reader left its idle wait
    calls = fake->call_count();
    ASSERT_TRUE(wait_reads(10));           // ten read time-outs: ten rescan periods
    EXPECT_EQ(fake->call_count(), calls);  // no rescans while connected
    reader->disconnect_serial();
    ASSERT_TRUE(wait_until([&] { return fake->call_count() > calls; }));
}

TEST(SerialReaderPorts, NoPortGivesTheSingleBlankLabel) {
    class NoPorts : public PortLister {
        std::vector<std::string> list_port_labels() override { return {}; }
    };
    DatasetStore store;
    SerialReader reader(store, std::make_unique<NoPorts>(), {});
    EXPECT_EQ(reader.load_ports_list(), std::vector<std::string>{" "});
}

#ifdef NIVARO_SIM_PATH
// The whole road: nivaro-sim sends 99 generated datasets through a pseudo-terminal; the
// reader must store exactly what replaying the simulator's own record of the bytes gives.
TEST_F(ReaderTest, SimulatorDownloadMatchesItsReplayedCapture) {
    testing::TempDir dir;
    const std::string capture = (dir / "sent.bin").string();
    testing::Child sim({NIVARO_SIM_PATH, "--datasets", "99", "--samples", "40", "--seed", "7",
                        "--fast", "--capture-out", capture});
    const std::string device = sim.first_line();
    ASSERT_FALSE(device.empty());
    // Another process sends: a longer silence, so that a stalled simulator splits nothing.
    reader->set_timing(kTestReadTimeoutMs, 1.0);
    reader->start();
    ASSERT_EQ(reader->connect_serial(device + ": nivaro-sim"), "");
    ASSERT_TRUE(wait_until([&] { return closes == 99; }, 60s)) << closes;
    reader->disconnect_serial();
    EXPECT_EQ(sim.wait_for(10s), 0);  // it ends when the port closes

    DownloadState replayed;
    ReplayStats stats = replay_capture(replayed, testing::read_file(capture));
    EXPECT_EQ(stats.closed, 99u);
    EXPECT_EQ(stats.dropped, 0u);
    store.read([&](const DownloadState& s) {
        EXPECT_EQ(s.header, replayed.header);
        EXPECT_EQ(s.dataset, replayed.dataset);
        EXPECT_EQ(s.listdataset, replayed.listdataset);
    });
    EXPECT_EQ(reader->counters().bytes, testing::read_file(capture).size());
}
#endif

}  // namespace
}  // namespace nivaro::link
