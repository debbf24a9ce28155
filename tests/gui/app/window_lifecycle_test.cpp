// Start-up state, selection, enabling and Connect/Disconnect of the main window.
#include <pty.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <mutex>
#include <sstream>

#include "gui/link/port_lister.hpp"
#include "gui/view/manual_detection.hpp"
#include "gui/view/summary_panes.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;

// Enabled flags of the controls that change together, compared in one step by EXPECT_STATES.
struct ButtonStates {
    bool exports;  // all three export buttons alike
    bool fluo;
    bool abs;
    bool chooser;
};

// Reports a failure here if the three export buttons disagree, then lets button_export stand for
// all of them.
ButtonStates states(const app::MainWindow& w) {
    const bool exports = w.button_export()->isEnabled();
    EXPECT_EQ(w.button_exportAll()->isEnabled(), exports);
    EXPECT_EQ(w.button_csv()->isEnabled(), exports);
    return {exports, w.button_detection_fluo()->isEnabled(), w.button_detection_abs()->isEnabled(),
            w.dataset_optionmenu()->isEnabled()};
}

// A macro and not a function, so that a failure names the line of the test that used it. The
// do/while keeps `s` local and lets the macro end in a semicolon like a statement.
#define EXPECT_STATES(w, e, f, a, c)                   \
    do {                                               \
        const ButtonStates s = states(w);              \
        EXPECT_EQ(s.exports, e) << "export buttons";   \
        EXPECT_EQ(s.fluo, f) << "fluorescence button"; \
        EXPECT_EQ(s.abs, a) << "absorbance button";    \
        EXPECT_EQ(s.chooser, c) << "dataset chooser";  \
    } while (0)

using WindowLifecycle = WindowTest;

TEST_F(WindowLifecycle, StartsWithTitleControlsAndDisabledButtons) {
    EXPECT_EQ(window->windowTitle(), "Velmora NIVARO Downloader 1.65");
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    EXPECT_EQ(window->button_export()->text(), "Export as pdf (single)");
    EXPECT_EQ(window->button_exportAll()->text(), "Export as pdf (all)");
    EXPECT_EQ(window->button_csv()->text(), "Export as csv (single)");
    EXPECT_EQ(window->button_detection_fluo()->text(), "Set Manual Fluorescence Detection");
    EXPECT_EQ(window->button_detection_abs()->text(), "Set Manual Absorbance Detection");
    EXPECT_STATES(*window, false, false, false, true);
    // While no dataset has arrived the chooser holds one blank entry, and it stays enabled
    // although the buttons are off.
    EXPECT_EQ(window->dataset_optionmenu()->count(), 1);
    EXPECT_EQ(window->dataset_optionmenu()->itemText(0), " ");
    // The blank entry's text is a single space, so an empty string proves that the placeholder is
    // shown and that no entry is current.
    EXPECT_EQ(shown_text(window->dataset_optionmenu()), "");
    // The only port is listed but not chosen: being alone in the list is not enough to select it.
    EXPECT_EQ(shown_text(window->port_optionmenu()), "Please select Port");
    EXPECT_EQ(window->port_optionmenu()->itemText(0), "/dev/ttyFAKE0: test port");
    EXPECT_EQ(left_text(), "Select Nivaro Serial Port and Press Connect");
    EXPECT_EQ(window->link_status()->text(), "Not connected");
    EXPECT_FALSE(window->logo()->pixmap().isNull());
}

// Runs without the fixture because the working directory has to lack the icon and logo while the
// window is constructed. start() is not called, so both console notes come from the constructor.
TEST(WindowStartup, MissingIconIsANoteAndTheWindowStillOpens) {
    QTemporaryDir empty;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(empty.path());
    DatasetStore store;
    ::testing::internal::CaptureStdout();
    auto window = std::make_unique<app::MainWindow>(store, link::make_system_port_lister({}),
                                                    console_notes());
    const std::string console = ::testing::internal::GetCapturedStdout();
    // Restored before the checks, and before `empty` is deleted, so later tests do not inherit a
    // directory that is gone.
    QDir::setCurrent(previous);
    EXPECT_THAT(console, HasSubstr("List port: "));
    EXPECT_THAT(console, HasSubstr("logo.ico not found\n"));
    EXPECT_TRUE(window->windowIcon().isNull());
    EXPECT_TRUE(window->logo()->pixmap().isNull());
}

// Choosing the blank entry must not count as a selection; otherwise the first dataset to arrive
// would not be selected by itself.
TEST_F(WindowLifecycle, BlankEntryChangesNothingAndFirstDatasetIsStillShown) {
    choose_dataset(0);
    EXPECT_EQ(window->selected_dataset(), "");
    EXPECT_EQ(shown_text(window->dataset_optionmenu()), "");
    EXPECT_STATES(*window, false, false, false, true);

    feed(dataset_text(ecoli_header(), 40));
    feed(dataset_text(enterococci_header(), 40));
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");
    EXPECT_EQ(shown_text(window->dataset_optionmenu()), "1 - 2024/05/20 11:32:02");
    // Two datasets give two entries, not three: the blank one went when the first dataset arrived.
    EXPECT_EQ(window->dataset_optionmenu()->count(), 2);
    EXPECT_EQ(window->selected_index(), 0u);  // the second close keeps the selection
    EXPECT_STATES(*window, true, true, true, true);
    EXPECT_THAT(left_text(), HasSubstr("Serial: NV23-00412"));
}

TEST_F(WindowLifecycle, SelectionSetsDetectionButtonsFromManualTimes) {
    feed(dataset_text(with(ecoli_header(), "Absorbance Detection(Manual)", "2.5"), 40));
    feed(dataset_text(with(ecoli_header(), "Absorbance Detection(Manual)", "0"), 40));
    feed(dataset_text(enterococci_header(), 40));
    // Still the first dataset, the one with 2.5: the later closes do not move the selection.
    EXPECT_EQ(window->button_detection_abs()->text(), "Auto Absorbance Detection");
    EXPECT_EQ(window->button_detection_fluo()->text(), "Set Manual Fluorescence Detection");
    choose_dataset(1);
    EXPECT_EQ(window->button_detection_abs()->text(), "Set Manual Absorbance Detection");
    choose_dataset(0);
    EXPECT_EQ(window->button_detection_abs()->text(), "Auto Absorbance Detection");
    // Enterococci: no fluorescence signal, so its button is off; absent key is automatic.
    choose_dataset(2);
    EXPECT_EQ(window->button_detection_abs()->text(), "Set Manual Absorbance Detection");
    EXPECT_STATES(*window, true, false, true, true);
}

// enable_all_button() reads the chooser's own state: with the chooser disabled, as it is while a
// detection is armed, the detection buttons stay off. It does not change the chooser in either
// direction, so the last state still has it enabled. No dataset is needed for this.
TEST_F(WindowLifecycle, EnableAllWhileChooserDisabledEnablesExportsOnly) {
    window->dataset_optionmenu()->setEnabled(false);
    window->enable_all_button(true);
    EXPECT_STATES(*window, true, false, false, false);
    window->dataset_optionmenu()->setEnabled(true);
    window->enable_all_button(true);
    EXPECT_STATES(*window, true, true, true, true);
    window->enable_all_button(false);
    EXPECT_STATES(*window, false, false, false, true);
}

// The position in the chooser selects, so datasets past the 99th are reachable.
TEST_F(WindowLifecycle, DatasetsPastTheNinetyNinthSelectThemselves) {
    // Three samples each keep the text of 101 datasets short; the start times T0 to T100 tell them
    // apart.
    std::string download;
    for (int i = 0; i < 101; ++i)
        download += dataset_text(with(ecoli_header(), "Time start", "T" + std::to_string(i)), 3);
    feed(download);
    ASSERT_EQ(window->dataset_optionmenu()->count(), 101);
    choose_dataset(100);
    EXPECT_EQ(window->selected_index(), 100u);
    // Labels count from 1 and positions from 0, so position 100 is "101 - T100" and position 6
    // below is "7 - T6".
    EXPECT_EQ(window->selected_dataset(), "101 - T100");
    EXPECT_THAT(left_text(), HasSubstr("Start Time: T100"));
    choose_dataset(6);
    EXPECT_THAT(left_text(), HasSubstr("Start Time: T6"));
}

// The chooser's entries in order, in the type store.labels() is compared with.
std::vector<std::string> menu_of(const QComboBox* chooser) {
    std::vector<std::string> items;
    for (int i = 0; i < chooser->count(); ++i) items.push_back(chooser->itemText(i).toStdString());
    return items;
}

// Each close appends only the new labels; the menu is always exactly the store's labels, also
// when several closes come before their posted steps run, when steps arrive after the store
// was emptied, and when the store was refilled behind the chooser's back.
TEST_F(WindowLifecycle, ChooserAppendsNewLabelsAndListsExactlyTheStore) {
    // The start time becomes part of the label, so dataset(3) is recognisable wherever it lands in
    // the list.
    const auto dataset = [](int i) {
        return dataset_text(with(ecoli_header(), "Time start", "T" + std::to_string(i)), 3);
    };
    feed(dataset(1) + dataset(2));
    EXPECT_EQ(menu_of(window->dataset_optionmenu()), store.labels());
    // Three closes, then their three posted steps.
    for (int i = 3; i <= 5; ++i) {
        // Goes straight to the store, whose return value is ignored here: the datasets close
        // without the window being told.
        std::istringstream in(dataset(i));
        for (std::string line; std::getline(in, line);) store.process_data(line + "\n");
    }
    // However the three calls divide the work, the result must be 2 + 3 = 5 entries, with no label
    // added twice and the first dataset still selected.
    for (int i = 0; i < 3; ++i) window->on_dataset_closed();
    EXPECT_EQ(menu_of(window->dataset_optionmenu()), store.labels());
    EXPECT_EQ(window->dataset_optionmenu()->count(), 5);
    EXPECT_EQ(window->selected_index(), 0u);
    EXPECT_EQ(shown_text(window->dataset_optionmenu()), "1 - T1");

    // Emptied and refilled without the window: the chooser lists the new datasets only.
    store.clear();
    // The store now holds two datasets while the chooser still lists five. Appending cannot mend
    // that, so the handler has to notice that the old labels no longer match.
    std::istringstream in(dataset(7) + dataset(8));
    for (std::string line; std::getline(in, line);) store.process_data(line + "\n");
    // One call for two closes. Comparing the full labels matters, since "1 - T1" and "1 - T7"
    // differ only in the start time.
    window->on_dataset_closed();
    EXPECT_EQ(menu_of(window->dataset_optionmenu()),
              (std::vector<std::string>{"1 - T7", "2 - T8"}));

    // A step posted before a Disconnect and run after it changes nothing.
    window->disconnect_serial();
    // The store is empty by now. The count must stay 0: neither the old labels nor the blank entry
    // of start-up may come back.
    window->on_dataset_closed();
    EXPECT_EQ(window->dataset_optionmenu()->count(), 0);
    feed(dataset(9));
    // Numbering starts again at 1 once the store has been emptied, and the first new dataset is
    // selected as after start-up.
    EXPECT_EQ(menu_of(window->dataset_optionmenu()), std::vector<std::string>{"1 - T9"});
    EXPECT_EQ(window->selected_dataset(), "1 - T9");
}

// Only the fact that something is printed is checked, not its wording; the button and the left
// pane must look as they did before the press.
TEST_F(WindowLifecycle, ConnectWithoutPortChangesNothing) {
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(console.empty());
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    EXPECT_EQ(left_text(), "Select Nivaro Serial Port and Press Connect");
}

TEST_F(WindowLifecycle, FailingHandlerIsReportedAndWindowStaysUsable) {
    feed(dataset_text(ecoli_header(), 40));
    // An entry for a dataset the store does not hold: drawing it must fail.
    window->dataset_optionmenu()->addItem(QStringLiteral("2 - nowhere"));
    ::testing::internal::CaptureStdout();
    // The store holds one dataset, so position 1 has nothing behind it. The failure has to end as
    // a console note and must not escape into Qt's event handling, which does not support
    // exceptions passing through it.
    choose_dataset(1);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("update_dataset_selected failed"));
    // One newline means one note: the failure is neither reported twice nor spread over several
    // lines.
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1);
    // A valid choice afterwards must work fully, so the failed one may not leave the window half
    // updated.
    choose_dataset(0);
    EXPECT_EQ(window->selected_index(), 0u);
    EXPECT_THAT(left_text(), HasSubstr("Calibration: 1.6.40"));
}

// A real link: a pseudo-terminal stands in for the instrument.
class WindowLink : public ::testing::Test {
  protected:
    void SetUp() override {
        char name[256] = {};
        // openpty() also writes the slave's path into `name`; that path is what the window opens
        // as its serial port.
        ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        device = name;
        // The pseudo-terminal is handed to the lister by path, so the test can choose it from the
        // menu like any other port.
        window = std::make_unique<app::MainWindow>(
            store, link::make_system_port_lister({device + ": command line"}), console_notes());
        window->show();
        window->start();
    }
    void TearDown() override {
        // The window goes first, so it lets go of the port before the terminal's two ends are
        // closed.
        window->close();
        window.reset();
        ::close(master);
        ::close(slave);
        settle();
    }
    void send(const std::string& text) {
        // A short write fails the test here, rather than later as a dataset that does not arrive.
        ASSERT_EQ(::write(master, text.data(), text.size()), ssize_t(text.size()));
    }

    // The instrument's end: what the test writes here arrives at the window's port.
    int master = -1;
    // Held open by the test, so the terminal keeps an open slave end between a Disconnect and the
    // next Connect.
    int slave = -1;
    std::string device;
    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(WindowLink, EnabledStatesThroughConnectFirstCloseAndDisconnect) {
    const QString label = QString::fromStdString(device + ": command line");
    QComboBox* ports = window->port_optionmenu();
    const int entry = ports->findText(label);
    ASSERT_GE(entry, 0);
    ports->setCurrentIndex(entry);
    // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so the
    // signal is emitted by hand.
    emit ports->activated(entry);
    EXPECT_EQ(window->name_port(), label);

    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(window->button_connect()->text(), "Disconnect");
    // The pane names the device alone, without the ": command line" description of the label.
    EXPECT_EQ(window->panes().my_text_left()->pane_text().toStdString(),
              "Connected to " + device + "\nPlease Press Download data on the Nivaro Setting Menu");
    // A connection by itself enables no button; that waits for the first closed dataset.
    EXPECT_STATES(*window, false, false, false, true);

    send(dataset_text(enterococci_header(), 30));
    // The bytes arrive asynchronously, so the macro keeps the event loop running until the entry
    // is listed and also selected, for at most 5 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(window->dataset_optionmenu()->count() == 1 &&
                                 window->selected_dataset() == "1 - 2024/05/17 15:59:02",
                             5000);
    // The fluorescence button stays off because this calibration measures absorbance only.
    EXPECT_STATES(*window, true, false, true, true);
    EXPECT_THAT(window->panes().my_text_right()->pane_text().toStdString(),
                HasSubstr("Enterococci/100mL: 5.4e+07 (Auto)"));
    // Called directly, so the check does not depend on when the status poll next runs.
    window->update_status();
    EXPECT_EQ(window->link_status()->text().toStdString(), "Connected to " + device);
    EXPECT_THAT(window->download_status()->text().toStdString(), HasSubstr("1 dataset,"));

    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    // Here the chooser is disabled too, unlike before the first Connect, when it was enabled with
    // its blank entry.
    EXPECT_STATES(*window, false, false, false, false);
    EXPECT_EQ(window->dataset_optionmenu()->count(), 0);
    EXPECT_EQ(shown_text(window->dataset_optionmenu()), "");
    EXPECT_EQ(window->selected_dataset(), "");
    EXPECT_EQ(window->panes().my_text_left()->pane_text(), "");
    EXPECT_EQ(window->panes().my_text_right()->pane_text(), "");
    EXPECT_EQ(window->button_detection_abs()->text(), "Set Manual Absorbance Detection");
    EXPECT_EQ(store.size(), 0u);
    EXPECT_TRUE(store.labels().empty());
    EXPECT_EQ(window->link_status()->text(), "Not connected");

    // The next connection's first dataset is selected and shown again.
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    // The port chosen earlier is still in force after the Disconnect, so no new choice is made
    // before this press.
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    send(dataset_text(ecoli_header(), 30));
    QTRY_VERIFY_WITH_TIMEOUT(window->selected_dataset() == "1 - 2024/05/20 11:32:02", 5000);
    EXPECT_STATES(*window, true, true, true, true);
}

// The datasets count of the status bar ("<n> lines, <n> datasets, <n> B/s"); -1 when hidden.
int shown_datasets(const app::MainWindow& w) {
    if (w.download_status()->isHidden()) return -1;
    // The optional s matches both "1 dataset" and "4 datasets". A text without a count also gives
    // -1.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("(\\d+) datasets?\\b"))
                                          .match(w.download_status()->text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

TEST_F(WindowLink, StatusBarCountsEachCloseBeforeItIsShown) {
    window->update_name_port(QString::fromStdString(device + ": command line"));
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    // Whenever the chooser gains an entry, and when the first dataset is drawn, the status
    // bar already counts that dataset (the half-second poll must not be needed).
    std::vector<std::pair<int, int>> seen;  // {chooser entries, datasets in the status bar}
    // rowsInserted fires as the entry goes in, so this records what a user could see at that very
    // moment. A status bar updated only afterwards would show up as a count that is too low.
    QObject::connect(
        window->dataset_optionmenu()->model(), &QAbstractItemModel::rowsInserted, window.get(),
        [&] { seen.emplace_back(window->dataset_optionmenu()->count(), shown_datasets(*window)); });
    // -2 stands for "not drawn yet", distinct from the -1 of a hidden status bar. Only the first
    // change of the pane replaces it.
    int at_first_draw = -2;
    QObject::connect(window->panes().my_text_right(), &QTextEdit::textChanged, window.get(), [&] {
        if (at_first_draw == -2) at_first_draw = shown_datasets(*window);
    });
    for (int i = 0; i < 4; ++i) {
        send(dataset_text(with(ecoli_header(), "Time start", "T" + std::to_string(i)), 5));
        QTRY_COMPARE_WITH_TIMEOUT(window->dataset_optionmenu()->count(), i + 1, 5000);
        QTest::qWait(120);  // the next close comes at another point of the poll's period
    }
    // Fails if the pane was not drawn at all (-2), if the status bar was hidden (-1) or if it
    // still counted 0.
    EXPECT_GE(at_first_draw, 1);
    ASSERT_FALSE(seen.empty());
    // At least, not equal: several datasets may close before their entries are added, so the
    // status bar may run ahead of the chooser but not behind it.
    for (const auto& [entries, counted] : seen) EXPECT_GE(counted, entries);
}

// Ports whose list a test changes while the reader rescans (the reader thread reads it).
class ChangingPorts : public link::PortLister {
  public:
    // Held jointly by the test and the lister. The window takes ownership of the lister, so the
    // test keeps this part to change the labels later.
    struct List {
        std::mutex mutex;
        std::vector<std::string> labels;
        // Takes its argument by value, so the caller's list is built before the lock is taken and
        // only the move happens under it.
        void set(std::vector<std::string> l) {
            std::lock_guard<std::mutex> lock(mutex);
            labels = std::move(l);
        }
    };
    explicit ChangingPorts(std::shared_ptr<List> list) : list_(std::move(list)) {}
    std::vector<std::string> list_port_labels() override {
        std::lock_guard<std::mutex> lock(list_->mutex);
        // The copy is made while the lock is still held, so the reader gets either the old list or
        // the new one, not a mixture.
        return list_->labels;
    }

  private:
    std::shared_ptr<List> list_;
};

TEST(WindowRescan, AVanishedPortLeavesPleaseSelectPortAtTheNextRescan) {
    auto ports = std::make_shared<ChangingPorts::List>();
    ports->set({"/dev/ttyFAKE1: usb serial", "/dev/ttyFAKE2: other"});
    DatasetStore store;
    ::testing::internal::CaptureStdout();
    auto window = std::make_unique<app::MainWindow>(store, std::make_unique<ChangingPorts>(ports),
                                                    console_notes());
    // Set before start(), so the reader's first wait is already short and the 5-second limits
    // below leave room for many rescans.
    window->reader().set_rescan_period(0.1);
    window->show();
    window->start();
    QComboBox* menu = window->port_optionmenu();
    auto entries = [&] {
        QStringList items;
        for (int i = 0; i < menu->count(); ++i) items << menu->itemText(i);
        return items;
    };
    const QString chosen = QStringLiteral("/dev/ttyFAKE1: usb serial");
    const int entry = menu->findText(chosen);
    ASSERT_GE(entry, 0);
    menu->setCurrentIndex(entry);
    emit menu->activated(entry);
    ASSERT_EQ(window->name_port(), chosen);

    // A rescan that still finds the port keeps it chosen.
    ports->set({"/dev/ttyFAKE1: usb serial", "/dev/ttyFAKE2: other", "/dev/ttyFAKE3: new"});
    // The third port is there to be seen: its arrival proves that a rescan has run, and only then
    // does an unchanged choice mean anything.
    QTRY_COMPARE_WITH_TIMEOUT(menu->count(), 3, 5000);
    EXPECT_EQ(window->name_port(), chosen);
    EXPECT_EQ(shown_text(menu), chosen);

    // Unplugged while idle: gone from the menu and no longer chosen.
    ports->set({"/dev/ttyFAKE2: other"});
    // Compares the entries themselves, since a count of 1 would not show which port stayed.
    QTRY_COMPARE_WITH_TIMEOUT(entries(), QStringList{"/dev/ttyFAKE2: other"}, 5000);
    // The stored name, the shown text and the tool tip must all fall back together, or the window
    // would still offer to connect to a port that is gone.
    EXPECT_EQ(window->name_port(), "Please select Port");
    EXPECT_EQ(shown_text(menu), "Please select Port");
    EXPECT_EQ(menu->toolTip(), "Please select Port");
    window->close();
    window.reset();
    ::testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace nivaro::testing
