// A UI thread that stops answering for three seconds in the middle of a paced download: the
// reader goes on reading (it never waits for the UI thread) and no line is lost.
#include <QComboBox>
#include <QTimer>

#include <thread>

#include "core/link/capture.hpp"
#include "core/link/fault_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "window_fixture.hpp"

#ifdef NIVARO_SIM_PATH

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;

using FaultBusyUi = WindowTest;

TEST_F(FaultBusyUi, BlockedUiThreadLosesNoLine) {
    TempDir dir;
    const std::string capture = (dir / "sent.bin").string();
    // Six datasets at 115200 baud: about 3.7 s on the line.
    Child sim({NIVARO_SIM_PATH, "--datasets", "6", "--samples", "200", "--seed", "9",
               "--capture-out", capture});
    const std::string device = sim.first_line();
    connect_window(*window, device);
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");

    // Once the download is under way, a handler on the UI thread takes three seconds.
    bool blocked = false;
    link::LinkCounters at_block, after_block;
    int chooser_at_block = -1;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (blocked || window->reader().counters().bytes < 2000) return;
        blocked = true;
        at_block = window->reader().counters();
        chooser_at_block = window->dataset_optionmenu()->count();
        std::this_thread::sleep_for(3s);
        after_block = window->reader().counters();
    });
    poll.start();

    const bool done = run_ui_until(
        [&] { return blocked && store.size() == 6 && window->dataset_optionmenu()->count() == 6; },
        30s);
    poll.stop();
    ASSERT_TRUE(blocked);
    ASSERT_TRUE(done) << window->reader().counters().datasets_closed << " datasets closed";

    RecordProperty("bytes_read_while_blocked", std::to_string(after_block.bytes - at_block.bytes));
    // The reader read and closed datasets while the UI thread was blocked.
    EXPECT_GT(after_block.bytes, at_block.bytes);
    EXPECT_GT(after_block.datasets_closed, at_block.datasets_closed);
    EXPECT_LE(chooser_at_block, 1);

    // Nothing was lost: the store is what the simulator's record of the bytes gives.
    const std::string sent = read_file(capture);
    DownloadState replayed;
    const ReplayStats stats = replay_capture(replayed, sent);
    EXPECT_EQ(stats.dropped, 0u);
    EXPECT_EQ(window->reader().counters().bytes, sent.size());
    ASSERT_EQ(store.size(), replayed.size());
    expect_same_datasets(snapshot(store), replayed, replayed.size());
    // The queued dataset closes ran afterwards: the first dataset is shown.
    EXPECT_EQ(window->selected_dataset(), QString::fromStdString(replayed.listdataset[0]));
    EXPECT_TRUE(window->button_csv()->isEnabled());

    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(sim.wait_for(10s), 0);  // it ends when the port closes
}

}  // namespace
}  // namespace nivaro::testing

#endif  // NIVARO_SIM_PATH
