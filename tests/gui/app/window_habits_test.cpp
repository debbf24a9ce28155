// The window as a technician uses it all day: Esc and the status text of an armed detection, a
// typed detection time, the calibration dialog's keys, the title, vanished and remembered
// ports, the window's place, the menus' keys, and the saved downloads in the recent list.
#include <qcustomplot.h>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "core/link/link_test_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/app/logo.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/app/window_settings.hpp"
#include "gui/link/port_lister.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/calibration_dialog.hpp"
#include "gui/view/dataset_charts.hpp"
#include "gui/view/detection_time_dialog.hpp"
#include "gui/view/manual_detection.hpp"
#include "gui/view/summary_panes.hpp"
#include "support/temp_dir.hpp"
#include "support/when_open.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const QString kTitle = QStringLiteral("Velmora NIVARO Downloader 1.65");

class NoPorts : public link::PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {}; }
};

class WindowHabits : public WindowTest {
  protected:
    void SetUp() override {
        app::remember_port(QString());
        WindowTest::SetUp();
    }
    void TearDown() override {
        view::reset_detection_time_answer();
        app::remember_port(QString());
        WindowTest::TearDown();
    }
    std::string stored(std::string_view k) {
        const Header h = header(0);
        const std::string* v = find_value(h, k);
        return v ? *v : "(absent)";
    }
    QString message() const { return window->statusBar()->currentMessage(); }
    QPushButton* fluo() const { return window->button_detection_fluo(); }
    // A key pressed in the active window, through the shortcut map as on a screen.
    void press(QKeyCombination keys) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), keys.key(), keys.keyboardModifiers());
    }
};

TEST_F(WindowHabits, EscCancelsAnArmedDetectionWhoseStatusTextSaysWhatAClickDoes) {
    feed(dataset_text(ecoli_header(), 40, 1000));
    EXPECT_TRUE(message().isEmpty());
    QTest::mouseClick(fluo(), Qt::LeftButton);
    EXPECT_EQ(message(), "Click the chart at the detection time \u2014 Esc cancels");
    window->update_status();  // the link's line does not take its place
    EXPECT_EQ(message(), "Click the chart at the detection time \u2014 Esc cancels");

    press(Qt::Key_Escape);
    EXPECT_EQ(fluo()->text(), "Set Manual Fluorescence Detection");
    EXPECT_FALSE(window->detection().armed());
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    EXPECT_TRUE(window->button_detection_abs()->isEnabled());
    EXPECT_EQ(stored(key::kFluoManual), "0.0");  // as pressing the armed button does
    EXPECT_TRUE(message().isEmpty());

    // Setting a time ends the text too.
    QTest::mouseClick(fluo(), Qt::LeftButton);
    emit window->charts().detection_pressed(Qt::LeftButton, true, 0.3);
    EXPECT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    EXPECT_TRUE(message().isEmpty());
    // Esc with nothing armed changes nothing.
    press(Qt::Key_Escape);
    EXPECT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    EXPECT_EQ(stored(key::kFluoManual), "0.2777777777777778");
}

// A typed time takes the path of a click: snapped to the nearest sample, stored unrounded.
TEST_F(WindowHabits, ATypedDetectionTimeIsStoredLikeAClick) {
    feed(dataset_text(ecoli_header(), 40, 1000));  // samples every 1000 s
    QAction* type = window->detection().type_time_action();
    EXPECT_EQ(window->charts().main_chart()->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_FALSE(type->isEnabled());  // only while a change is armed

    QTest::mouseClick(fluo(), Qt::LeftButton);
    ASSERT_TRUE(type->isEnabled());
    view::set_detection_time_answer(std::nullopt);  // Cancel: still armed
    type->trigger();
    EXPECT_TRUE(window->detection().armed());
    EXPECT_EQ(fluo()->text(), "Please click on new detection time");

    view::set_detection_time_answer(0.3);
    type->trigger();
    EXPECT_EQ(stored(key::kFluoManual), "0.2777777777777778");
    EXPECT_EQ(fluo()->text(), "Auto Fluorescence Detection");
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    EXPECT_THAT(right_text(), HasSubstr("  Fluorescence (Manual): 0.28h\n"));
    EXPECT_FALSE(type->isEnabled());
}

TEST_F(WindowHabits, CalibrationDialogCancelsAndSubmitsWithEnter) {
    feed(dataset_text(ecoli_header(), 60));
    // Cancel closes it and changes nothing.
    test::when_open<view::CalibrationDialog>([](view::CalibrationDialog* d) {
        d->radio_buttons()[1]->click();
        QTest::mouseClick(d->cancel_button(), Qt::LeftButton);
    });
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "");

    // Enter submits the chosen calibration.
    test::when_open<view::CalibrationDialog>([](view::CalibrationDialog* d) {
        d->radio_buttons()[1]->click();
        QTest::keyClick(d, Qt::Key_Return);
    });
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    ::testing::internal::GetCapturedStdout();
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(text_or_empty(header(0), key::kCalibrationEdit), "1.6.41");
}

TEST_F(WindowHabits, TitleNamesTheOpenedFile) {
    EXPECT_EQ(window->windowTitle(), kTitle);
    ASSERT_TRUE(window->open_download(QStringLiteral(NIVARO_TEST_DATA "/download-4-datasets.txt")));
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
    EXPECT_EQ(window->windowTitle(), kTitle + " \u2014 download-4-datasets.txt");
}

// The simulator's port after it ended, or a cable pulled: the next rescan takes it out of the
// chooser even while it is the chosen one; the last connected port is chosen when listed.
TEST_F(WindowHabits, VanishedPortsLeaveAndTheRememberedPortIsChosen) {
    const std::vector<std::string> both = {"/dev/ttyFAKE0: test port", "/dev/pts/77: simulator"};
    window->on_ports_scanned(both);
    window->update_name_port(QStringLiteral("/dev/pts/77: simulator"));
    window->on_ports_scanned({"/dev/ttyFAKE0: test port"});
    EXPECT_EQ(window->port_optionmenu()->count(), 1);
    EXPECT_EQ(window->name_port(), "Please select Port");
    EXPECT_EQ(shown_text(window->port_optionmenu()), "Please select Port");

    // Remembered by device: the description may change between runs.
    app::remember_port(QStringLiteral("/dev/pts/77: an older description"));
    window->on_ports_scanned(both);
    EXPECT_EQ(window->name_port(), "/dev/pts/77: simulator");
    // A choice the user made stays while it is listed.
    window->update_name_port(QStringLiteral("/dev/ttyFAKE0: test port"));
    window->on_ports_scanned(both);
    EXPECT_EQ(window->name_port(), "/dev/ttyFAKE0: test port");

    // At start-up too.
    app::remember_port(QStringLiteral("/dev/ttyFAKE0: test port"));
    DatasetStore other_store;
    class Ports : public link::PortLister {
      public:
        std::vector<std::string> list_port_labels() override {
            return {"/dev/ttyS0: serial", "/dev/ttyFAKE0: test port"};
        }
    };
    app::MainWindow other(other_store, std::make_unique<Ports>(), console_notes());
    EXPECT_EQ(other.name_port(), "/dev/ttyFAKE0: test port");
}

// Ports given by hand (--port, the demo simulator) are listed while their device is there.
TEST(PortLister, HandGivenPortsAreListedWhileTheirDeviceExists) {
    TempDir dir;
    const std::string device = (dir / "ttySIM").string();
    std::ofstream(device) << "";
    const auto lister = link::make_system_port_lister({device + ": NIVARO simulator"});
    auto listed = [&] {
        const std::vector<std::string> labels = lister->list_port_labels();
        return std::find(labels.begin(), labels.end(), device + ": NIVARO simulator") !=
               labels.end();
    };
    EXPECT_TRUE(listed());
    std::filesystem::remove(device);
    EXPECT_FALSE(listed());
}

TEST_F(WindowHabits, WindowPlaceIsKeptAcrossRuns) {
    window->setGeometry(QRect(40, 50, 1111, 700));
    const QRect kept = window->geometry();
    window->on_closing();  // keeps it
    DatasetStore other_store;
    app::MainWindow next(other_store, std::make_unique<NoPorts>(), console_notes());
    ASSERT_TRUE(app::restore_window_geometry(next));
    EXPECT_EQ(next.geometry().size(), kept.size());
}

// Mnemonics and shortcuts, listed in the menus; the entries follow their buttons.
TEST_F(WindowHabits, MenuEntriesCarryShortcutsAndFollowTheirButtons) {
    struct Entry {
        QAction* action;
        QKeySequence keys;
    } entries[] = {
        {window->action_open(), QKeySequence(Qt::CTRL | Qt::Key_O)},
        {window->action_connect(), QKeySequence(Qt::CTRL | Qt::Key_K)},
        {window->action_disconnect(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K)},
        {window->action_export_pdf(), QKeySequence(Qt::CTRL | Qt::Key_P)},
        {window->action_export_pdf_all(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)},
        {window->action_export_csv(), QKeySequence(Qt::CTRL | Qt::Key_E)},
        {window->action_export_all_csv(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {window->action_export_table(), QKeySequence(Qt::CTRL | Qt::Key_T)},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.action->text().toStdString());
        EXPECT_EQ(e.action->shortcut(), e.keys);
        EXPECT_TRUE(window->file_menu()->actions().contains(e.action));
        EXPECT_TRUE(e.action->text().contains('&'));
    }
    EXPECT_TRUE(window->action_connect()->isEnabled());
    EXPECT_FALSE(window->action_disconnect()->isEnabled());
    EXPECT_FALSE(window->action_export_csv()->isEnabled());

    feed(dataset_text(ecoli_header(), 30));
    ASSERT_TRUE(window->action_export_csv()->isEnabled());
    QTemporaryDir dir;
    reports::set_save_dialog_answer(dir.filePath("a.csv"));
    ::testing::internal::CaptureStdout();
    press(QKeyCombination(Qt::CTRL, Qt::Key_E));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("Export csv dataset0\n"));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("a.csv")));
}

// At scale 2 the logo is drawn from its SVG at twice the pixels, at the picture's size.
TEST(Logo, DrawnAtTheDevicePixelRatio) {
    const QString png = QStringLiteral(NIVARO_RESOURCE_DIR "/Velmoralogo_h70.png");
    const QPixmap one = app::logo_pixmap(png, 1.0);
    const QPixmap two = app::logo_pixmap(png, 2.0);
    EXPECT_EQ(one.size(), QSize(236, 70));
    EXPECT_EQ(two.size(), QSize(472, 140));
    EXPECT_EQ(two.devicePixelRatio(), 2.0);
    EXPECT_FALSE(two.toImage().allGray());  // drawn, in colour
    EXPECT_TRUE(app::logo_pixmap(QStringLiteral("/no/such/logo.png"), 2.0).isNull());
}

// A real link: a pseudo-terminal stands in for the instrument.
class WindowHabitsLink : public ::testing::Test {
  protected:
    void SetUp() override {
        app::remember_port(QString());
        previous_dir_ = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(NIVARO_RESOURCE_DIR));
        record_boxes(boxes);
        window =
            std::make_unique<app::MainWindow>(store, std::make_unique<NoPorts>(), console_notes());
        window->set_downloads_folder(folder.filePath("downloads"));
        window->show();
        window->start();
    }
    void TearDown() override {
        window->close();
        window.reset();
        view::set_message_box_hook({});
        app::remember_port(QString());
        settle();
        QDir::setCurrent(previous_dir_);
    }

    QTemporaryDir folder;
    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
    std::vector<Box> boxes;
    QString previous_dir_;
};

TEST_F(WindowHabitsLink, ConnectedWindowNamesThePortAndRefusesOpenWithAReason) {
    Pty pty;
    connect_window(*window, pty.path());
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    EXPECT_EQ(window->windowTitle(), kTitle + " \u2014 " + QString::fromStdString(pty.path()));
    EXPECT_EQ(app::remembered_port(), QString::fromStdString(pty.path() + ": test instrument"));
    EXPECT_FALSE(window->action_connect()->isEnabled());
    EXPECT_TRUE(window->action_disconnect()->isEnabled());

    // Ctrl+O says why it does nothing.
    EXPECT_FALSE(window->action_open()->isEnabled());
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(window->statusBar()->currentMessage(),
              "Open download is not available while connected: press Disconnect first");
    EXPECT_FALSE(window->opening());

    // The saved download heads the recent list, with the instrument's serial once known.
    pty.write(dataset_text(ecoli_header(), 20));
    ASSERT_TRUE(run_ui_until([&] { return store.size() == 1; }, 10s));
    ASSERT_TRUE(run_ui_until(
        [&] { return app::recent_downloads().value(0).startsWith(folder.filePath("downloads")); },
        10s));
    settle();
    const QString saved = app::recent_downloads().value(0);
    EXPECT_EQ(window->recent_menu()->actions().value(0)->text(),
              QFileInfo(saved).fileName() + " (serial NV23-00412)");
    EXPECT_TRUE(QFileInfo::exists(saved));  // the file keeps its name

    window->action_disconnect()->trigger();
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    EXPECT_EQ(window->windowTitle(), kTitle);
    EXPECT_TRUE(window->action_open()->isEnabled());
}

}  // namespace
}  // namespace nivaro::testing
