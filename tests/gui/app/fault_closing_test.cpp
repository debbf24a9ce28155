// Closing the window in every link state ends promptly, closes the port and ends the reader.
#include <QComboBox>
#include <QDir>
#include <QPushButton>

#include <atomic>
#include <memory>

#include "core/link/fault_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/view/manual_detection.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;

// Counts the rescans: while they go on, the reader thread is alive.
class CountingPorts : public link::PortLister {
  public:
    explicit CountingPorts(std::atomic<int>& calls) : calls_(calls) {}
    std::vector<std::string> list_port_labels() override {
        ++calls_;
        return {"/dev/ttyFAKE0: test port"};
    }

  private:
    std::atomic<int>& calls_;
};

enum class LinkState { Idle, ConnectedSilent, MidDownload, InstrumentVanished, DetectionArmed };

std::string name_of(LinkState s) {
    switch (s) {
        case LinkState::Idle:
            return "Idle";
        case LinkState::ConnectedSilent:
            return "ConnectedSilent";
        case LinkState::MidDownload:
            return "MidDownload";
        case LinkState::InstrumentVanished:
            return "InstrumentVanished";
        case LinkState::DetectionArmed:
            return "DetectionArmed";
    }
    return "?";
}

void PrintTo(LinkState s, std::ostream* os) {
    *os << name_of(s);
}

class FaultClosing : public ::testing::TestWithParam<LinkState> {
  protected:
    void SetUp() override {
        previous_dir_ = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(NIVARO_RESOURCE_DIR));
        window = std::make_unique<app::MainWindow>(store, std::make_unique<CountingPorts>(rescans),
                                                   console_notes());
        window->reader().set_rescan_period(0.05);
        window->show();
        window->start();
    }
    void TearDown() override {
        window->close();
        window.reset();
        settle();
        QDir::setCurrent(previous_dir_);
    }

    // Brings the window into `state`; returns the device it is connected to (empty: none).
    std::string enter(LinkState state) {
        switch (state) {
            case LinkState::Idle:
                // The reader rescans while idle; the check after closing relies on it.
                EXPECT_TRUE(
                    run_ui_until([&, before = rescans.load()] { return rescans > before; }, 5s));
                return {};
            case LinkState::ConnectedSilent:
                pty = std::make_unique<Pty>();
                connect_window(*window, pty->path());
                return pty->path();
            case LinkState::MidDownload: {
#ifdef NIVARO_SIM_PATH
                // Twenty datasets at 115200 baud: about 12 s, closed long before the end.
                sim = std::make_unique<Child>(std::vector<std::string>{
                    NIVARO_SIM_PATH, "--datasets", "20", "--samples", "200"});
                const std::string device = sim->first_line();
                connect_window(*window, device);
                EXPECT_TRUE(
                    run_ui_until([&] { return !window->selected_dataset().isEmpty(); }, 10s));
                EXPECT_GT(window->reader().counters().bytes, 0u);
                return device;
#else
                return {};
#endif
            }
            case LinkState::InstrumentVanished: {
                pty = std::make_unique<Pty>();
                connect_window(*window, pty->path());
                pty->write(dataset_text(ecoli_header(), 5).substr(0, 300));
                EXPECT_TRUE(
                    run_ui_until([&] { return window->reader().counters().lines > 0; }, 5s));
                const std::string device = pty->path();
                pty->close_master();
                EXPECT_TRUE(run_ui_until([&] { return window->reader().counters().failing; }, 5s));
                EXPECT_TRUE(window->reader().connected());
                return device;
            }
            case LinkState::DetectionArmed:
                pty = std::make_unique<Pty>();
                connect_window(*window, pty->path());
                pty->write(dataset_text(ecoli_header(), 30));
                EXPECT_TRUE(
                    run_ui_until([&] { return !window->selected_dataset().isEmpty(); }, 5s));
                QTest::mouseClick(window->button_detection_fluo(), Qt::LeftButton);
                EXPECT_TRUE(window->detection().armed());
                return pty->path();
        }
        return {};
    }

    std::atomic<int> rescans{0};
    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
    std::unique_ptr<Pty> pty;
    std::unique_ptr<Child> sim;
    QString previous_dir_;
};

TEST_P(FaultClosing, EndsPromptlyClosesThePortAndEndsTheReader) {
#ifndef NIVARO_SIM_PATH
    if (GetParam() == LinkState::MidDownload) GTEST_SKIP() << "needs nivaro-sim";
#endif
    const std::string device = enter(GetParam());
    ASSERT_FALSE(HasFailure());
    if (!device.empty()) {
        ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    }

    const auto start = std::chrono::steady_clock::now();
    window->close();
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    RecordProperty("close_ms", std::to_string(elapsed.count()));
    // A guard against hanging, not a speed test: the wait is about one read time-out at most.
    EXPECT_LT(elapsed, 1500ms);
    EXPECT_FALSE(window->isVisible());

    // The port is closed: no descriptor of ours is left on the device, and the other end
    // sees the hang-up (the simulator ends when it does).
    EXPECT_FALSE(window->reader().connected());
    if (!device.empty()) {
        EXPECT_EQ(descriptors_on(device), 0);
    }
    if (pty && GetParam() != LinkState::InstrumentVanished) {
        EXPECT_TRUE(pty->slave_closed());
    }
    if (sim) {
        EXPECT_EQ(sim->wait_for(5s), 0);
    }

    // The reader thread has ended: an idle reader would rescan every 50 ms.
    const int calls = rescans;
    run_ui_until([] { return false; }, 300ms);
    EXPECT_EQ(rescans, calls);
}

INSTANTIATE_TEST_SUITE_P(EveryLinkState, FaultClosing,
                         ::testing::Values(LinkState::Idle, LinkState::ConnectedSilent,
                                           LinkState::MidDownload, LinkState::InstrumentVanished,
                                           LinkState::DetectionArmed),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
}  // namespace nivaro::testing
