// The main window's menus and saved downloads: File (Open download…, Recent downloads, Show
// saved downloads, Quit) and Help (About), opening a capture file off the UI thread, and what
// the window says when a port does not open or a transfer is interrupted.
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QUrl>

#include "core/link/download_file.hpp"
#include "core/link/serial_port.hpp"
#include "gui/app/connection_controller.hpp"
#include "gui/app/download_opener.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/export_actions.hpp"
#include "gui/app/library_bridge.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/port_messages.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"
#include "nivaro_version.hpp"

namespace nivaro::app {

using view::guarded;

namespace {

// The name without its folders: "/data/run.txt" gives "run.txt".
QString file_name_of(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

// Runs before build_actions, which finds entries by their exact text ("Quit", "About") to add
// mnemonics; a text changed here must change there too. It needs connection_ and exports_ to exist
// already.
void MainWindow::build_menus() {
    file_menu_ = menuBar()->addMenu(QStringLiteral("&File"));
    action_open_ = file_menu_->addAction(QStringLiteral("Open download\u2026"));
    action_open_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(action_open_, &QAction::triggered, this,
            [this] { guarded(notes_, "open_download", [&] { open_download_dialog(); }); });
    recent_menu_ = file_menu_->addMenu(QStringLiteral("Recent downloads"));
    QAction* show_saved = file_menu_->addAction(QStringLiteral("Show saved downloads"));
    connect(show_saved, &QAction::triggered, this,
            [this] { guarded(notes_, "show_saved_downloads", [&] { show_saved_downloads(); }); });
    file_menu_->addSeparator();
    // Enabled with the export buttons: once a dataset is there.
    action_export_table_ = file_menu_->addAction(QStringLiteral("Export results table\u2026"));
    exports_->add(action_export_table_);
    connect(action_export_table_, &QAction::triggered, this,
            [this] { guarded(notes_, "export_results_table", [&] { export_results_table(); }); });
    file_menu_->addSeparator();
    QAction* quit = file_menu_->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Quit goes through close(), so it takes the same close event as the window's own close
    // button.
    connect(quit, &QAction::triggered, this, &QWidget::close);

    help_menu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help_menu_->addAction(QStringLiteral("About"));
    connect(about, &QAction::triggered, this,
            [this] { guarded(notes_, "about", [&] { show_about(); }); });

    // The recorder reports in two ways: failed brings a text for the status line, while
    // held_changed brings nothing and makes the window read the unsaved list itself.
    connect(&connection_->recorder(), &DownloadRecorder::failed, this,
            [this](const QString& text) { on_capture_failed(text); });
    connect(&connection_->recorder(), &DownloadRecorder::held_changed, this,
            [this] { guarded(notes_, "capture_held", [&] { on_capture_held(); }); });
    // The opener hands a finished file to show_opened, moved rather than copied. Its busy_changed
    // signal disables and enables Open, the recent entries and Connect around a read.
    opener_ = std::make_unique<DownloadOpener>(
        this, notes_,
        [this](const QString& path, DownloadFile f) { show_opened(path, std::move(f)); });
    connect(opener_.get(), &DownloadOpener::busy_changed, this, [this] { update_open_actions(); });
    // The first fill also sets the enabled states. action_connect_ is still null if build_actions
    // has not run, and update_connection_actions then returns at once.
    rebuild_recent_menu();
}

// Builds the menu anew from the stored list. The new entries start enabled, so update_open_actions
// has to run at the end to match them to the link and the opener.
void MainWindow::rebuild_recent_menu() {
    recent_menu_->clear();
    const QStringList recent = recent_downloads();
    for (const QString& path : recent) {
        // "&" in a file name is a letter, not a shortcut mark.
        QAction* entry = recent_menu_->addAction(menu_text(recent_entry_label(path)));
        entry->setToolTip(path);
        // The data marks a real entry. "(none)" carries none, so update_open_actions passes over
        // it and it stays disabled.
        entry->setData(path);
        connect(entry, &QAction::triggered, this,
                [this, path] { guarded(notes_, "open_download", [&] { open_download(path); }); });
    }
    if (recent.isEmpty()) recent_menu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
    update_open_actions();
}

// Open is for a window that is not connected and reads no other file.
void MainWindow::update_open_actions() {
    // A running read blocks Open as well as a connection does, so two files never compete for the
    // display.
    const bool can_open = !connected() && !opening();
    action_open_->setEnabled(can_open);
    for (QAction* entry : recent_menu_->actions())
        if (entry->data().isValid()) entry->setEnabled(can_open);
    // The button stays enabled while connected because the Disconnect entry presses it too; only a
    // read in progress disables it.
    button_connect_->setEnabled(!opening());
    // Comes after action_open_ is set, because the Ctrl+O refusal is enabled as its opposite. With
    // both enabled, Qt would find the shortcut ambiguous and trigger neither.
    update_connection_actions();
}

// The recorder holds the only copy of the folder used here, and downloads_folder() reads it back
// from there.
void MainWindow::set_downloads_folder(const QString& folder) {
    connection_->recorder().set_folder(folder);
}

QString MainWindow::downloads_folder() const {
    return connection_->recorder().folder();
}

// Returns before the dialog when a choice could not be opened anyway; open_download checks again
// once the dialog has closed.
void MainWindow::open_download_dialog() {
    if (connected() || opening()) return;
    QString start = downloads_folder();
    // The downloads folder may not exist yet, so the dialog then starts in the home folder.
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open download"), start,
        QStringLiteral("Downloads (*.txt *.bin *.cap);;All files (*)"));
    // An empty path means the user cancelled the dialog.
    if (!path.isEmpty()) open_download(path);
}

// Before build_menus has made the opener this is false, so the update methods can ask at any time.
bool MainWindow::opening() const {
    return opener_ && opener_->busy();
}

// Shared by the dialog and the recent entries. The return value tells only whether the read was
// started; the datasets reach the display later, through show_opened.
bool MainWindow::open_download(const QString& path) {
    if (connected() || opening()) {
        notes_.note("Open download: disconnect first");
        return false;
    }
    return opener_->start(path);
}

// Needs the opener from build_menus: unlike opening(), it does not test for null.
void MainWindow::end_open_job() {
    opener_->end();
}

// Puts a file that was read on display: clears the old display, builds one status text from what
// the reader found, then hands the datasets over. Dropped datasets, a cut or a journal problem do
// not stop this; they are added to the text.
void MainWindow::show_opened(const QString& path, DownloadFile f) {
    const QString name = file_name_of(path);
    // As a new Connect does: what was on display goes, the file's datasets arrive.
    connection_->reset_display();
    // The library is told the path before connection_->show passes the datasets on, so it knows
    // their source first.
    if (library_) library_->opened(path);
    // Taken now because f.state is moved away at the end.
    const std::size_t count = f.state.size();
    QString told = "Opened " + name + ": " + counted(count, "dataset");
    if (f.stats.datasets_dropped > 0)
        told += QStringLiteral(" (%1 dropped at an outage of the link)")
                    .arg(qulonglong(f.stats.datasets_dropped));
    // A connection that did not end as asked: its dataset in progress is not a result.
    if (const std::string cut = cut_notice(f.stats); !cut.empty()) {
        // Each extra finding is joined with "; " to the one status text and gets its own line in
        // the notes, there with the full path instead of the bare name.
        told += QStringLiteral("; ") + QString::fromStdString(cut);
        notes_.note("Opened download " + path.toStdString() + ": " + cut);
    }
    if (!f.journal_problem.empty()) {
        const std::string note =
            journal_problem_note(journal_path(path.toStdString()), f.journal_problem);
        told += QStringLiteral("; ") + QString::fromStdString(note);
        notes_.note("Opened download " + path.toStdString() + ": " + note);
    }
    // Set directly on the presenter, without the update_status of the window's own
    // set_link_notice, since show below refreshes the status bar.
    status_->set_link_notice(told);
    notes_.note("Opened download " + path.toStdString() + ": " + std::to_string(count) +
                " datasets");
    shown_source_ = name;
    update_window_title();
    // Remembered before the rebuild, so that the menu can already list this file.
    remember_download(path);
    rebuild_recent_menu();
    connection_->show(std::move(f.state));  // the status bar too
}

// The folder is made first if it is missing, with its parents, so there is something to show
// before the first download.
void MainWindow::show_saved_downloads() {
    const QString folder = downloads_folder();
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        set_link_notice("Cannot show the folder " + folder);
        notes_.note("Cannot show the folder " + folder.toStdString());
    }
}

// Both values go into one arg call, so a "%1" inside the folder name is not taken for a
// placeholder.
void MainWindow::show_about() {
    view::show_info(
        this, QStringLiteral("About NIVARO Downloader"),
        QStringLiteral("NIVARO Downloader %1\n"
                       "Velmora\n\n"
                       "Licence: GPL-3.0-or-later\n\n"
                       "Saved downloads:\n%2")
            .arg(QString::fromLatin1(kVersionText), QDir::toNativeSeparators(downloads_folder())));
}

// The status line is set in every case and before the box; the box comes only when a device was
// named.
void MainWindow::show_connect_failure() {
    const link::ConnectFailure f = connection_->last_connect_failure();
    set_link_notice(connect_failure_status(f));
    if (f.device.empty()) return;  // no port chosen: the status line says enough
    const QString group = QString::fromStdString(link::device_group_name(f.device));
    view::show_warning(this, QStringLiteral("Cannot open the port"),
                       connect_failure_text(f, group));
}

// Stores the text and redraws the status at once. Callers that put datasets on display next use
// the presenter directly.
void MainWindow::set_link_notice(const QString& text) {
    status_->set_link_notice(text);
    update_status();
}

// Without a dropped dataset only the notes hear of it. Otherwise the banner also gets the number
// after the last stored dataset: with 4 in the store, that is 5.
void MainWindow::on_transfer_interrupted(const DroppedDataset& dropped) {
    if (!dropped.dropped) {
        notes_.note("The link was interrupted; no dataset was in progress");
        return;
    }
    const QString text = transfer_interrupted_status(dropped);
    notes_.note(text.toStdString());
    set_link_notice(text);
    // The status line changes with the next event; this stays until the user dismisses it.
    status_->show_banner(transfer_interrupted_notice(dropped, store_.size() + 1));
}

// The dataset in progress at a Disconnect is incomplete: it was left out, as Open of the saved
// download leaves it out.
void MainWindow::on_download_cut(std::size_t dataset) {
    // One text serves the notes, the status line and the banner.
    const QString text = QString::fromStdString(cut_notice(dataset));
    notes_.note(text.toStdString());
    set_link_notice(text);
    status_->show_banner(text);
}

// Uses the presenter's capture notice, apart from the link notice that connecting and opening
// write to.
void MainWindow::on_capture_failed(const QString& text) {
    status_->set_capture_notice(text);
}

}  // namespace nivaro::app
