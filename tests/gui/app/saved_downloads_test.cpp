// Saved downloads in the window: every connection's bytes on disk, opening a saved download,
// the menus, and what the window says when a port does not open or a transfer is interrupted.
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/link/fault_helpers.hpp"
#include "core/link/link_journal.hpp"
#include "core/link/serial_port.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/reports/file_names.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/app/port_messages.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/summary_panes.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

const QString kSample = QStringLiteral(NIVARO_TEST_DATA "/download-4-datasets.txt");

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

QStringList files_in(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

QStringList action_texts(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    return texts;
}

// Stands in for the desktop's file manager.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> urls;
    Q_INVOKABLE void open(const QUrl& url) { urls << url; }
};

class SavedDownloads : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->set_downloads_folder(folder.file_path("downloads"));
    }
    // Opens `path` through the window and waits until it is read.
    void open(const QString& path) {
        ASSERT_TRUE(window->open_download(path));
        ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
        settle();
    }
    std::string status() const { return window->link_status()->text().toStdString(); }
    nivaro::testing::TempDir folder;
};

// An opened capture is shown as a download of it would be: the chooser fills, the first dataset
// is shown, the status bar names the file, and the exports give the converter's files.
TEST_F(SavedDownloads, OpenShowsASavedDownloadAsItsDownload) {
    feed(dataset_text(ecoli_header(), 20));  // on display before: replaced
    open(kSample);
    EXPECT_TRUE(boxes.empty());
    ASSERT_EQ(store.size(), 4u);
    EXPECT_EQ(window->dataset_optionmenu()->count(), 4);
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/17 15:59:02");
    EXPECT_TRUE(window->dataset_optionmenu()->isEnabled());
    EXPECT_TRUE(window->button_csv()->isEnabled());
    EXPECT_THAT(left_text(), HasSubstr("Serial: NV23-00412"));
    EXPECT_THAT(status(), HasSubstr("Opened download-4-datasets.txt: 4 datasets"));
    EXPECT_EQ(app::recent_downloads().value(0), QFileInfo(kSample).absoluteFilePath());

    QProcess cli;
    cli.start(NIVARO_CLI_PATH,
              {"convert", kSample, "--out", folder.file_path("cli"), "--csv", "--label", "3=Tap"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();
    choose_dataset(2);
    ASSERT_TRUE(store.apply_edit(2, *label_edit("Tap")));  // as the label editor stores it
    const QString mine = folder.file_path("mine.csv");
    reports::set_save_dialog_answer(mine);
    QTest::mouseClick(window->button_csv(), Qt::LeftButton);
    EXPECT_EQ(read_all(mine),
              read_all(folder.file_path(
                  "cli/" + QString::fromStdString(format_filename(header(2), "csv")))));
}

// A download whose delimiter line was damaged keeps its datasets apart, and the window says
// which one was closed at the next header and how many lines were dropped: in the status bar,
// and on that dataset's summary. The same bytes fed line by line (the live route) say the same.
TEST_F(SavedDownloads, DamagedDatasetsAreFlaggedInTheStatusBarAndOnTheirSummary) {
    std::string bytes = read_all(kSample).toStdString();
    const std::size_t delimiter = bytes.find("DataSet:2");
    ASSERT_EQ(bytes.substr(delimiter - 2, 2), "\r\n");
    bytes.erase(delimiter - 1, 1);  // the line feed before it: the last row takes the delimiter
    const QString damaged = folder.file_path("damaged.txt");
    { std::ofstream(damaged.toStdString(), std::ios::binary) << bytes; }
    const std::string closed =
        "dataset 1: its closing line was damaged; closed where the next header began";
    const std::string dropped = "dataset 1: 1 damaged line dropped";

    open(damaged);
    ASSERT_EQ(store.size(), 4u);
    EXPECT_EQ(header(1).at("Time start"), "2024/05/18 10:42:02");
    EXPECT_THAT(status(), HasSubstr(closed + "; " + dropped));
    const view::SummaryPane* left = window->panes().my_text_left();
    EXPECT_EQ(left->toolTip().toStdString(), closed + "\n" + dropped);
    choose_dataset(1);
    EXPECT_EQ(left->toolTip(), QString());
    EXPECT_THAT(status(), HasSubstr(dropped));

    open(kSample);  // an undamaged download says nothing of the last one
    EXPECT_THAT(status(), ::testing::Not(HasSubstr("damaged")));
    EXPECT_EQ(left->toolTip(), QString());

    window->disconnect_serial();
    feed(bytes + "DataSet:99\n");
    ASSERT_EQ(store.size(), 4u);
    EXPECT_THAT(status(), HasSubstr(closed + "; " + dropped));
    EXPECT_EQ(left->toolTip().toStdString(), closed + "\n" + dropped);
}

// A file that is not a download is said to be one in a box, and nothing on display changes.
TEST_F(SavedDownloads, NotADownloadChangesNothing) {
    feed(dataset_text(ecoli_header(), 20));
    const std::string left = left_text();
    auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(folder.file_path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray binary;
    for (int i = 0; i < 5000; ++i) binary += char((i * 7919) % 256);
    // Larger than any download: refused before it is read, as convert refuses it.
    const QString huge = folder.file_path("huge.txt");
    {
        QFile f(huge);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize((qint64{1} << 30) + 1));  // sparse: takes no room on the disk
    }
    const QString fifo = folder.file_path("pipe.txt");
    EXPECT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        QString path;
        const char* says;
    };
    const Case cases[] = {
        {write("empty.txt", {}), "is empty"},
        {write("logo.png", binary), "is not a text file"},
        {write("letter.txt", "Dear lab,\nno dataset here.\n"), "holds no dataset"},
        {folder.qpath(), "This is not a download: it is a folder."},
        {"/dev/null", "This is not a download: it is a device."},
        {folder.file_path("gone.txt"), "cannot be read"},
        {huge, "This is not a download: the file is larger than 1024 MiB."},
        {fifo, "This is not a download: it is a FIFO."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        boxes.clear();
        open(c.path);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
        EXPECT_EQ(boxes[0].title, "Open download");
        EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr(c.says));
        EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr(c.path.toStdString()));
        EXPECT_EQ(store.size(), 1u);
        EXPECT_EQ(window->dataset_optionmenu()->count(), 1);
        EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");
        EXPECT_EQ(left_text(), left);
    }
}

// A FIFO at the journal's place is never opened (it would wait for a writer for ever, and Cancel
// could not end the reading): the download opens without it, and the status bar says so.
TEST_F(SavedDownloads, AFifoForAJournalIsNotOpened) {
    const QString capture = folder.file_path("capture.txt");
    ASSERT_TRUE(QFile::copy(kSample, capture));
    const std::string journal = (capture + ".events").toStdString();
    ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
    ASSERT_TRUE(window->open_download(capture));
    const bool read = run_ui_until([&] { return !window->opening(); }, 20s);
    if (!read) std::ofstream unblock(journal);  // lets the reading thread end
    ASSERT_TRUE(read) << "the reading waits on the journal";
    settle();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(store.size(), 4u);
    EXPECT_THAT(status(), HasSubstr("the journal " + journal + " is a FIFO: read without it"));
}

// A file name is shown as it is: never as markup in the status bar or a box, and its "&" is no
// shortcut mark in the Recent menu.
TEST_F(SavedDownloads, FileNamesShowAsPlainText) {
    const QString name = "<b>BIG<b><font color=red size=7>RED & co.txt";
    ASSERT_TRUE(QFile::copy(kSample, folder.file_path(name)));
    open(folder.file_path(name));
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(window->link_status()->textFormat(), Qt::PlainText);
    EXPECT_THAT(status(), HasSubstr("Opened " + name.toStdString() + ": 4 datasets"));
    ASSERT_FALSE(window->recent_menu()->actions().isEmpty());
    QAction* entry = window->recent_menu()->actions().first();
    EXPECT_EQ(entry->text(), "<b>BIG<b><font color=red size=7>RED && co.txt");
    EXPECT_EQ(entry->data().toString(), QFileInfo(folder.file_path(name)).absoluteFilePath());
    const auto box =
        view::make_message_box(view::BoxKind::Error, window.get(), "Open download", name);
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_EQ(box->text(), name);
}

// When Open fails, the progress dialog never comes up beside the error box, however long the
// box stays (its nested event loop runs the dialog's timers).
TEST_F(SavedDownloads, NoProgressDialogBesideTheErrorBoxOfAFailedOpen) {
    {
        QFile empty(folder.file_path("empty.txt"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    int boxes_shown = 0;
    bool progress_shown = false;
    view::set_message_box_hook([&](view::BoxKind, const QString&, const QString&) {
        ++boxes_shown;
        QEventLoop box_loop;  // as a modal box runs one
        QTimer::singleShot(800, &box_loop, &QEventLoop::quit);
        box_loop.exec();
        for (const QProgressDialog* d : window->findChildren<QProgressDialog*>())
            progress_shown = progress_shown || d->isVisible();
    });
    open(folder.file_path("empty.txt"));
    EXPECT_EQ(boxes_shown, 1);
    EXPECT_FALSE(progress_shown);
}

TEST_F(SavedDownloads, MenusAboutAndTheSavedDownloadsFolder) {
    EXPECT_EQ(
        action_texts(window->file_menu()),
        (QStringList{"&Open download\u2026", "&Recent downloads", "&Show saved downloads",
                     "&Connect", "&Disconnect", "Export as &pdf (single)\u2026",
                     "Export as pdf (&all)\u2026", "Export as &csv (single)\u2026",
                     "Export all datasets as CS&V\u2026", "Export results &table\u2026", "&Quit"}));
    EXPECT_EQ(action_texts(window->help_menu()), QStringList{"&About"});
    EXPECT_EQ(window->action_open()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    // Above the frames, which keep their places.
    EXPECT_LE(window->menuBar()->geometry().bottom(), window->centralWidget()->geometry().top());

    for (QAction* a : window->help_menu()->actions()) a->trigger();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "About NIVARO Downloader");
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("NIVARO Downloader 1.65"));
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("GPL-3.0-or-later"));
    EXPECT_THAT(boxes[0].text.toStdString(),
                HasSubstr(folder.file_path("downloads").toStdString()));

    // "Show saved downloads" hands the folder to the desktop (here: to this recorder).
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    for (QAction* a : window->file_menu()->actions())
        if (a->text() == "&Show saved downloads") a->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls[0], QUrl::fromLocalFile(folder.file_path("downloads")));
    EXPECT_TRUE(QFileInfo(folder.file_path("downloads")).isDir());

    // Recent downloads: newest first, each entry opens its file.
    QFile::copy(kSample, folder.file_path("a.txt"));
    QFile::copy(kSample, folder.file_path("b.txt"));
    open(folder.file_path("a.txt"));
    open(folder.file_path("b.txt"));
    QStringList recent = action_texts(window->recent_menu());
    ASSERT_GE(recent.size(), 2);
    EXPECT_EQ(recent.mid(0, 2), (QStringList{"b.txt", "a.txt"}));
    window->recent_menu()->actions()[1]->trigger();
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
    EXPECT_THAT(status(), HasSubstr("Opened a.txt"));
}

// A large file is read on a thread of its own: Open returns at once and the window stays as it
// is until the file is read; Cancel in the progress dialog leaves everything as it was.
TEST_F(SavedDownloads, LargeFilesAreReadOffTheUiThread) {
    feed(dataset_text(ecoli_header(), 20));
    std::string big;
    for (int i = 0; i < 40; ++i) big += dataset_text(ecoli_header(), 5400, 10);
    const QString path = folder.file_path("big.txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(big.data(), qint64(big.size()));
    }
    ASSERT_TRUE(window->open_download(path));
    auto* progress = window->findChild<QProgressDialog*>();
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    ASSERT_EQ(cancel->text(), "Cancel");
    cancel->click();
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 30s));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_TRUE(boxes.empty());

    ASSERT_TRUE(window->open_download(path));
    EXPECT_TRUE(window->opening());  // still reading: nothing on display has changed yet
    EXPECT_EQ(store.size(), 1u);
    EXPECT_FALSE(window->button_connect()->isEnabled());
    EXPECT_FALSE(window->action_open()->isEnabled());
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 60s));
    EXPECT_EQ(store.size(), 40u);
    EXPECT_EQ(store.dataset(39)->rows, store.dataset(0)->rows);
    EXPECT_TRUE(window->button_connect()->isEnabled());
    EXPECT_TRUE(window->action_open()->isEnabled());
}

TEST(PortMessages, TheBoxSaysWhyAndWhatToDo) {
    const link::ConnectFailure refused{"/dev/ttyUSB0", EACCES, "Permission denied"};
    const std::string text = app::connect_failure_text(refused, "uucp").toStdString();
    EXPECT_THAT(text, HasSubstr("/dev/ttyUSB0"));
    EXPECT_THAT(text, HasSubstr("Permission denied"));
    EXPECT_THAT(text, HasSubstr("group that owns the device (uucp)"));
    EXPECT_THAT(text, HasSubstr("sudo usermod -aG uucp $USER"));
    EXPECT_THAT(text, HasSubstr("log out and in again"));
    EXPECT_THAT(app::connect_failure_text(refused, "").toStdString(),
                HasSubstr("(usually dialout)"));
    const link::ConnectFailure busy{"/dev/ttyUSB0", EWOULDBLOCK, link::kPortInUse};
    EXPECT_THAT(app::connect_failure_text(busy, "dialout").toStdString(),
                HasSubstr("in use by another program"));
    EXPECT_THAT(app::connect_failure_text(busy, "dialout").toStdString(),
                ::testing::Not(HasSubstr("usermod")));
    EXPECT_EQ(app::connect_failure_status(refused), "Cannot open /dev/ttyUSB0: Permission denied");
    EXPECT_EQ(app::connect_failure_status({}),
              "Choose the instrument's port first, then press Connect");
    // The group named is the device's own.
    EXPECT_EQ(link::device_group_name("/dev/nivaro-no-such-port"), "");
    const group* dialout = ::getgrnam("dialout");
    if (::geteuid() == 0 && dialout) {
        nivaro::testing::TempDir dir;
        const std::string device = dir.file_path("ttyUSB0").toStdString();
        std::ofstream(device) << "";
        ASSERT_EQ(::chown(device.c_str(), 0, dialout->gr_gid), 0);
        EXPECT_EQ(link::device_group_name(device), "dialout");
    }
}

// A real link: a pseudo-terminal stands in for the instrument.
class SavedDownloadsLink : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_dir_ = QDir::currentPath();
        QDir::setCurrent(QStringLiteral(NIVARO_RESOURCE_DIR));
        view::set_message_box_hook([this](view::BoxKind kind, const QString& t, const QString& x) {
            boxes.push_back({kind, t, x});
        });
        window =
            std::make_unique<app::MainWindow>(store, std::make_unique<NoPorts>(), console_notes());
        window->set_downloads_folder(folder.file_path("downloads"));
        window->show();
        window->start();
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        view::set_message_box_hook({});
        settle();
        QDir::setCurrent(previous_dir_);
    }
    std::string status() {
        window->update_status();
        return window->link_status()->text().toStdString();
    }
    class NoPorts : public link::PortLister {
      public:
        std::vector<std::string> list_port_labels() override { return {}; }
    };

    nivaro::testing::TempDir folder;
    DatasetStore store;
    std::unique_ptr<app::MainWindow> window;
    std::vector<Box> boxes;
    QString previous_dir_;
};

// Every byte of a connection goes to one file named by the date, time and device; a
// connection that received nothing leaves no file; Open is for a window that is not connected.
TEST_F(SavedDownloadsLink, EachConnectionIsSavedAsItsCapture) {
    Pty pty;
    connect_window(*window, pty.path());
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    EXPECT_FALSE(window->action_open()->isEnabled());
    EXPECT_FALSE(window->open_download(kSample));
    const std::string sent =
        dataset_text(ecoli_header(), 30) + dataset_text(enterococci_header(), 5);
    pty.write(sent);
    ASSERT_TRUE(run_ui_until([&] { return store.size() == 2; }, 10s));
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);  // Disconnect
    EXPECT_TRUE(window->action_open()->isEnabled());

    const QString dir = folder.file_path("downloads");
    ASSERT_TRUE(run_ui_until(
        [&] {
            return read_all(dir + "/" + files_in(dir).value(0)) == QByteArray::fromStdString(sent);
        },
        10s))
        << files_in(dir).join(", ").toStdString();
    // The capture and, beside it, the journal of what the link did.
    const QStringList files = files_in(dir);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[1], files[0] + ".events");
    const std::string device = pty.path().substr(5);  // "pts/N"
    EXPECT_TRUE(QRegularExpression(
                    QString::fromStdString("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d_pts_" +
                                           device.substr(4) + "\\.txt$"))
                    .match(files[0])
                    .hasMatch())
        << files[0].toStdString();

    connect_window(*window, pty.path());  // nothing arrives this time
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    QTest::qWait(300);
    EXPECT_EQ(files_in(dir).size(), 2);

    // The saved download opens as what was received.
    ASSERT_TRUE(window->open_download(dir + "/" + files[0]));
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");
    EXPECT_TRUE(boxes.empty());

    // A Connect that fails leaves it on display; one that opens replaces it.
    connect_window(*window, "/dev/nivaro-no-such-port");
    EXPECT_EQ(store.size(), 2u);
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");
    connect_window(*window, pty.path());
    EXPECT_EQ(window->button_connect()->text(), "Disconnect");
    EXPECT_EQ(store.size(), 0u);
    EXPECT_EQ(window->selected_dataset(), "");
    EXPECT_EQ(window->dataset_optionmenu()->count(), 0);
    pty.write(dataset_text(enterococci_header(), 5));
    ASSERT_TRUE(run_ui_until([&] { return !window->selected_dataset().isEmpty(); }, 10s));
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/17 15:59:02");
    EXPECT_EQ(store.size(), 1u);
}

// Saving fails (the folder cannot be made): one warning in the status bar, the download goes on.
TEST_F(SavedDownloadsLink, FailedSavingWarnsOnceAndTheDownloadGoesOn) {
    QFile blocker(folder.file_path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    window->set_downloads_folder(folder.file_path("file/downloads"));
    Pty pty;
    ::testing::internal::CaptureStdout();
    connect_window(*window, pty.path());
    pty.write(dataset_text(ecoli_header(), 30));
    ASSERT_TRUE(run_ui_until([&] { return store.size() == 1; }, 10s));
    ASSERT_TRUE(
        run_ui_until([&] { return status().find("Cannot save") != std::string::npos; }, 10s));
    pty.write(dataset_text(enterococci_header(), 30));
    ASSERT_TRUE(run_ui_until(
        [&] { return store.size() == 2 && window->dataset_optionmenu()->count() == 2; }, 10s));
    settle();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(status(), HasSubstr("Cannot save the download: cannot create the folder"));
    std::size_t notes = 0;
    for (std::size_t at = 0;
         (at = console.find("Cannot save the download", at)) != std::string::npos; ++at)
        ++notes;
    EXPECT_EQ(notes, 1u) << console;
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");
}

TEST_F(SavedDownloadsLink, PortsThatDoNotOpenSayWhy) {
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);  // "Please select Port"
    EXPECT_EQ(status(),
              "Not connected \u2014 Choose the instrument's port first, then press Connect");
    EXPECT_TRUE(boxes.empty());

    connect_window(*window, "/dev/nivaro-no-such-port");
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    EXPECT_THAT(status(),
                HasSubstr("Cannot open /dev/nivaro-no-such-port: No such file or directory"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Warning);
    EXPECT_EQ(boxes[0].title, "Cannot open the port");
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("/dev/nivaro-no-such-port"));
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("No such file or directory"));

    // Held by another program: refused as busy.
    Pty pty;
    link::SerialPort other;
    ASSERT_EQ(other.open(pty.path()), "");
    boxes.clear();
    connect_window(*window, pty.path());
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr("in use by another program"));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("cannot open /dev/nivaro-no-such-port"));  // the notes stay

    other.close();
    connect_window(*window, pty.path());
    EXPECT_EQ(window->button_connect()->text(), "Disconnect");
    EXPECT_EQ(status(), "Connected to " + pty.path());
}

// The instrument vanishes in the middle of a dataset: the status bar says what was dropped and
// what to do.
TEST_F(SavedDownloadsLink, InterruptedTransferIsToldInTheStatusBar) {
    auto pty = std::make_unique<Pty>();
    TempDir dir;
    const auto link = dir / "ttyUSB0";
    std::filesystem::create_symlink(pty->path(), link);
    connect_window(*window, link.string());
    // A whole dataset, then the second one up to two rows and a line that keeps arriving a
    // byte at a time (so no silence closes it) until the cable is pulled.
    const std::string text = dataset_text(ecoli_header(), 30);
    const std::string sent = text + text.substr(0, text.find("480,")) + "Serial:NV";
    pty->write(sent);
    const auto lines = std::uint64_t(std::count(sent.begin(), sent.end(), '\n'));
    ASSERT_TRUE(run_ui_until(
        [&] {
            pty->write("1");
            QTest::qSleep(50);
            return window->reader().counters().lines >= lines;
        },
        10s));
    ASSERT_EQ(store.size(), 1u);
    ::testing::internal::CaptureStdout();
    pty->close_master();
    ASSERT_TRUE(run_ui_until(
        [&] { return status().find("Transfer interrupted") != std::string::npos; }, 10s));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(status(), HasSubstr("Instrument not answering \u2014 Transfer interrupted: the "
                                    "dataset in progress was dropped (2 rows). Start \"Download "
                                    "data\" again on the instrument"));
    EXPECT_THAT(console, HasSubstr("the dataset in progress was dropped (2 rows)"));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_EQ(window->selected_dataset(), "1 - 2024/05/20 11:32:02");

    // The bar above the charts says it too, and stays when the status line changes, until the
    // user dismisses it or the display ends.
    app::NoticeBar* bar = window->notice_bar();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->text().toStdString(),
              "Transfer interrupted: dataset 2 was dropped after 2 rows; dataset 1 is kept. Start "
              "\"Download data\" again on the instrument to receive the dropped dataset.");
    window->update_status();
    EXPECT_FALSE(bar->isHidden());
    window->disconnect_serial();
    EXPECT_EQ(status(), "Not connected");
    EXPECT_TRUE(bar->isHidden());
}

// Disconnect while a dataset is arriving: it is incomplete and not kept, the window says so, and
// Open of the saved download gives the same datasets with the same words.
TEST_F(SavedDownloadsLink, DisconnectInTheMiddleOfADatasetLeavesItOut) {
    Pty pty;
    connect_window(*window, pty.path());
    // A whole dataset, then the next one up to two rows and a line that keeps arriving a byte
    // at a time (so no silence closes it) until the Disconnect.
    const std::string second = dataset_text(enterococci_header(), 30);
    const std::string sent =
        dataset_text(ecoli_header(), 30) + second.substr(0, second.find("480,")) + "48";
    pty.write(sent);
    const auto lines = std::uint64_t(std::count(sent.begin(), sent.end(), '\n'));
    ASSERT_TRUE(run_ui_until(
        [&] {
            pty.write("1");
            QTest::qSleep(50);
            return window->reader().counters().lines >= lines;
        },
        10s));
    ASSERT_EQ(store.size(), 1u);
    ::testing::internal::CaptureStdout();
    window->disconnect_serial();
    const std::string console = ::testing::internal::GetCapturedStdout();
    const std::string notice = "the download was cut: dataset 2 incomplete, not kept";
    EXPECT_EQ(status(), "Not connected \u2014 " + notice);
    EXPECT_EQ(window->notice_bar()->text().toStdString(), notice);
    EXPECT_THAT(console, HasSubstr(notice));

    const QString dir = folder.file_path("downloads");
    const QString saved = dir + "/" + files_in(dir).value(0);
    ASSERT_TRUE(run_ui_until(
        [&] {
            const auto journal = read_journal(saved.toStdString()).entries;
            return journal && !journal->empty() && journal->back().event == LinkEvent::Cut;
        },
        10s));
    ASSERT_TRUE(window->open_download(saved));
    ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
    EXPECT_EQ(store.size(), 1u);
    EXPECT_THAT(status(), HasSubstr("1 dataset; " + notice));
    // The cut was told of the download that went; Open shows another display.
    EXPECT_TRUE(window->notice_bar()->isHidden());
}

// Quit while a dataset is arriving: as at a Disconnect, the journal ends with "cut" and the
// console says so.
TEST_F(SavedDownloadsLink, QuitInTheMiddleOfADatasetCutsIt) {
    Pty pty;
    connect_window(*window, pty.path());
    const std::string second = dataset_text(enterococci_header(), 30);
    const std::string sent =
        dataset_text(ecoli_header(), 30) + second.substr(0, second.find("480,")) + "48";
    pty.write(sent);
    const auto lines = std::uint64_t(std::count(sent.begin(), sent.end(), '\n'));
    ASSERT_TRUE(run_ui_until(
        [&] {
            pty.write("1");
            QTest::qSleep(50);
            return window->reader().counters().lines >= lines;
        },
        10s));
    ASSERT_EQ(store.size(), 1u);
    const QString dir = folder.file_path("downloads");
    const QString saved = dir + "/" + files_in(dir).value(0);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(window->close());
    window.reset();  // its writer ends the capture
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("the download was cut: dataset 2 incomplete, not kept"));
    const auto journal = read_journal(saved.toStdString()).entries;
    ASSERT_TRUE(journal && !journal->empty());
    EXPECT_EQ(journal->back().event, LinkEvent::Cut);
    EXPECT_EQ(std::count_if(journal->begin(), journal->end(),
                            [](const JournalEntry& e) { return e.event == LinkEvent::End; }),
              0);
}

}  // namespace
}  // namespace nivaro::testing

#include "saved_downloads_test.moc"
#include "support/temp_dir.hpp"
