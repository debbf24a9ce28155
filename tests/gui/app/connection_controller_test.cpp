// The connection controller without a window, on a pseudo-terminal: Connect and Disconnect
// end what was on display (and a port that does not open changes nothing), closed datasets are
// announced, and a transfer is in progress for a few seconds after the last byte, on the
// controller's own clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "core/link/link_test_helpers.hpp"
#include "gui/app/connection_controller.hpp"
#include "gui/app/fault_window.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
using app::ConnectionController;

class NoPorts : public link::PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {}; }
};

class ConnectionControllerTest : public ::testing::Test {
  protected:
    ConnectionControllerTest()
        : connection(store, std::make_unique<NoPorts>(), dir.qpath(), notes) {
        connection.set_clock([this] {
            return ConnectionController::Clock::time_point(std::chrono::milliseconds(now_ms));
        });
        // What each signal found in the store when it came.
        QObject::connect(&connection, &ConnectionController::displayReset,
                         [this] { reset_saw.push_back(store.size()); });
        QObject::connect(&connection, &ConnectionController::datasetsArrived,
                         [this] { arrived_saw.push_back(store.size()); });
        connection.start();
    }

    QString label() const { return QString::fromStdString(pty.path() + ": test instrument"); }
    void send(const std::string& bytes) { pty.write(bytes); }
    // Waits until the reader has taken the bytes sent (and told the controller of them).
    bool in_progress_once_read() {
        return run_ui_until([&] { return connection.transfer_in_progress(); }, 10s);
    }
    // A display of one dataset, as an opened file leaves it.
    void show_one_dataset() {
        DownloadState shown;
        shown.header.resize(1);
        shown.dataset.resize(1);
        shown.flaws.resize(1);
        shown.listdataset = {"1"};
        connection.show(std::move(shown));
    }

    TempDir dir;
    Pty pty;
    DatasetStore store;
    RecordedNotes notes;
    std::atomic<long long> now_ms{1000000};
    ConnectionController connection;
    std::vector<std::size_t> reset_saw;
    std::vector<std::size_t> arrived_saw;
};

TEST_F(ConnectionControllerTest, TransferIsInProgressForAFewSecondsAfterTheLastByte) {
    ASSERT_TRUE(connection.connect_port(label()));
    EXPECT_FALSE(connection.transfer_in_progress());  // connected, nothing came yet

    send("DataSet:1\r\n");
    ASSERT_TRUE(in_progress_once_read());
    now_ms += 2999;
    EXPECT_TRUE(connection.transfer_in_progress());
    now_ms += 1;
    EXPECT_FALSE(connection.transfer_in_progress());  // quiet for 3 s
    send("Serial:1\r\n");
    EXPECT_TRUE(in_progress_once_read());  // the clock restarts at each byte

    connection.disconnect();
    EXPECT_FALSE(connection.transfer_in_progress());
    // A new connection starts without a last byte, though the clock stood still.
    ASSERT_TRUE(connection.connect_port(label()));
    EXPECT_FALSE(connection.transfer_in_progress());
    connection.disconnect();
}

TEST_F(ConnectionControllerTest, ConnectAndDisconnectEndTheDisplayAndClosesAreAnnounced) {
    // Connect with nothing on display ends nothing.
    ASSERT_TRUE(connection.connect_port(label()));
    EXPECT_TRUE(reset_saw.empty());
    EXPECT_EQ(connection.device(), QString::fromStdString(pty.path()));

    send(dataset_text(ecoli_header(), 12));
    ASSERT_TRUE(run_ui_until([&] { return !arrived_saw.empty(); }, 10s));
    EXPECT_EQ(arrived_saw, std::vector<std::size_t>{1});

    // Disconnect: the display ends while the store still holds its datasets (the library
    // records those not yet handed over), then the store is emptied.
    EXPECT_EQ(connection.disconnect(), 0u);
    EXPECT_EQ(reset_saw, std::vector<std::size_t>{1});
    EXPECT_EQ(store.size(), 0u);
    EXPECT_FALSE(connection.connected());
}

TEST_F(ConnectionControllerTest, AnOpenedDisplayGoesOnlyWhenThePortOpens) {
    show_one_dataset();
    EXPECT_EQ(arrived_saw, std::vector<std::size_t>{1});

    // A port that does not open: the display stays, nothing is told but the reason.
    EXPECT_FALSE(connection.connect_port(QStringLiteral("/dev/nivaro-no-such-port: gone")));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_TRUE(reset_saw.empty());
    EXPECT_FALSE(connection.connected());
    EXPECT_EQ(connection.last_connect_failure().device, "/dev/nivaro-no-such-port");

    // The port opens: the display goes before any received line can join it.
    ASSERT_TRUE(connection.connect_port(label()));
    EXPECT_EQ(reset_saw, std::vector<std::size_t>{0});
    EXPECT_EQ(store.size(), 0u);
    connection.disconnect();

    // Another display and its end, as Open and the Library view do it.
    show_one_dataset();
    connection.reset_display();
    EXPECT_EQ(reset_saw, (std::vector<std::size_t>{0, 0, 1}));
}

}  // namespace
}  // namespace nivaro::testing
