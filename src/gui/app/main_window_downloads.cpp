// The main window's menus and saved downloads: File (Open download…, Recent downloads, Show
// saved downloads, Quit) and Help (About), opening a capture file off the UI thread, and what
// the window says when a port does not open or a transfer is interrupted.
#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QPromise>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

#include "core/link/download_file.hpp"
#include "core/link/serial_port.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/app/port_messages.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"
#include "nivaro_version.hpp"

namespace nivaro::app {

using view::guarded;

// One file being read on the open thread. The thread reports through a promise; the UI thread
// sees progress, the end and the file through the watcher of its future.
struct OpenJob {
    QString path;
    QFutureWatcher<DownloadFile>* watcher = nullptr;
    QProgressDialog* progress = nullptr;
};

namespace {

// Half a second of reading before the progress dialog shows.
constexpr int kProgressAfterMs = 500;

QString file_name_of(const QString& path) {
    return QFileInfo(path).fileName();
}

}  // namespace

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
    action_export_table_->setEnabled(button_csv_->isEnabled());
    connect(action_export_table_, &QAction::triggered, this,
            [this] { guarded(notes_, "export_results_table", [&] { export_results_table(); }); });
    file_menu_->addSeparator();
    QAction* quit = file_menu_->addAction(QStringLiteral("Quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    help_menu_ = menuBar()->addMenu(QStringLiteral("&Help"));
    QAction* about = help_menu_->addAction(QStringLiteral("About"));
    connect(about, &QAction::triggered, this,
            [this] { guarded(notes_, "about", [&] { show_about(); }); });

    connect(recorder_.get(), &DownloadRecorder::failed, this,
            [this](const QString& text) { on_capture_failed(text); });
    connect(recorder_.get(), &DownloadRecorder::held_changed, this,
            [this] { guarded(notes_, "capture_held", [&] { on_capture_held(); }); });
    rebuild_recent_menu();
}

void MainWindow::rebuild_recent_menu() {
    recent_menu_->clear();
    const QStringList recent = recent_downloads();
    for (const QString& path : recent) {
        // "&" in a file name is a letter, not a shortcut mark.
        QAction* entry = recent_menu_->addAction(menu_text(recent_entry_label(path)));
        entry->setToolTip(path);
        entry->setData(path);
        connect(entry, &QAction::triggered, this,
                [this, path] { guarded(notes_, "open_download", [&] { open_download(path); }); });
    }
    if (recent.isEmpty()) recent_menu_->addAction(QStringLiteral("(none)"))->setEnabled(false);
    update_open_actions();
}

// Open is for a window that is not connected and reads no other file.
void MainWindow::update_open_actions() {
    const bool can_open = !connected() && !opening();
    action_open_->setEnabled(can_open);
    for (QAction* entry : recent_menu_->actions())
        if (entry->data().isValid()) entry->setEnabled(can_open);
    button_connect_->setEnabled(!opening());
    update_connection_actions();
}

void MainWindow::set_downloads_folder(const QString& folder) {
    recorder_->set_folder(folder);
}

QString MainWindow::downloads_folder() const {
    return recorder_->folder();
}

void MainWindow::open_download_dialog() {
    if (connected() || opening()) return;
    QString start = downloads_folder();
    if (!QFileInfo(start).isDir()) start = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(
        this, QStringLiteral("Open download"), start,
        QStringLiteral("Downloads (*.txt *.bin *.cap);;All files (*)"));
    if (!path.isEmpty()) open_download(path);
}

bool MainWindow::open_download(const QString& path) {
    if (connected() || opening()) {
        notes_.note("Open download: disconnect first");
        return false;
    }
    auto job = std::make_shared<OpenJob>();
    job->path = path;
    open_job_ = job;
    update_open_actions();

    // The dialog shows only when reading takes longer than half a second.
    const qint64 size = QFileInfo(path).size();
    job->progress = new QProgressDialog(this);
    auto* reading = new QLabel(QStringLiteral("Reading %1\u2026").arg(file_name_of(path)));
    reading->setTextFormat(Qt::PlainText);
    job->progress->setLabel(reading);
    job->progress->setCancelButtonText(QStringLiteral("Cancel"));
    job->progress->setRange(0, 1000);
    job->progress->setWindowTitle(QStringLiteral("Open download"));
    job->progress->setMinimumDuration(kProgressAfterMs);
    job->progress->setAutoClose(false);
    job->progress->setAutoReset(false);
    job->watcher = new QFutureWatcher<DownloadFile>(this);
    connect(job->progress, &QProgressDialog::canceled, job->watcher,
            &QFutureWatcher<DownloadFile>::cancel);
    connect(job->watcher, &QFutureWatcher<DownloadFile>::progressValueChanged, job->progress,
            &QProgressDialog::setValue);
    connect(job->watcher, &QFutureWatcher<DownloadFile>::finished, this,
            [this] { guarded(notes_, "open_download", [&] { finish_open(); }); });
    job->progress->setValue(0);

    // The whole file is read and parsed on a thread of its own (a plain thread: the program
    // does without the Qt Concurrent module), into a state of its own; the store takes it on
    // the UI thread in one step.
    QPromise<DownloadFile> promise;
    job->watcher->setFuture(promise.future());
    const std::string file = path.toStdString();
    open_thread_ = std::thread([promise = std::move(promise), file, size]() mutable {
        promise.start();
        promise.setProgressRange(0, 1000);
        DownloadFile read = read_download_file(file, [&](std::uint64_t bytes_read) {
            if (size > 0)
                promise.setProgressValue(
                    int(std::min(1000.0, 1000.0 * double(bytes_read) / double(size))));
            return !promise.isCanceled();
        });
        promise.addResult(std::move(read));
        promise.finish();
    });
    return true;
}

// Stops a file being read (closing) and waits for its thread.
void MainWindow::end_open_job() {
    if (open_job_) open_job_->watcher->cancel();
    if (open_thread_.joinable()) open_thread_.join();
    if (!open_job_) return;
    // Stopped and hidden now: a box shown next must not have the dialog pop up beside it.
    open_job_->watcher->disconnect();
    open_job_->progress->reset();
    open_job_->progress->hide();
    open_job_->watcher->deleteLater();
    open_job_->progress->deleteLater();
    open_job_.reset();
    update_open_actions();
}

void MainWindow::finish_open() {
    const std::shared_ptr<OpenJob> job = open_job_;
    if (!job || !job->watcher->isFinished()) return;
    // The thread has finished its promise; let it end before the result is taken: taking it
    // resets the future's state, which the promise's destructor on that thread still reads
    // (it would cancel the future again, racing with this thread).
    if (open_thread_.joinable()) open_thread_.join();
    // Cancelled in the dialog, perhaps after the last piece: the file is not taken.
    QFuture<DownloadFile> future = job->watcher->future();
    const bool cancelled = future.isCanceled() || future.resultCount() == 0;
    DownloadFile f = cancelled ? DownloadFile{} : future.takeResult();
    end_open_job();
    const QString name = file_name_of(job->path);
    if (cancelled || f.problem == DownloadFileProblem::Cancelled) {
        notes_.note("Open download cancelled: " + job->path.toStdString());
        return;
    }
    if (f.problem != DownloadFileProblem::None) {
        const QString why = QString::fromStdString(download_file_problem_text(f));
        notes_.note("Not a download: " + job->path.toStdString() + " " + why.toStdString());
        view::show_error(this, QStringLiteral("Open download"),
                         f.problem == DownloadFileProblem::Unreadable
                             ? job->path + "\n\nThis file " + why + "."
                         : f.problem == DownloadFileProblem::NotAFile
                             ? job->path + "\n\nThis is not a download: it " + why + "."
                             : job->path + "\n\nThis is not a download: the file " + why + ".");
        return;
    }
    // As a new Connect does: what was on display goes, the file's datasets arrive.
    reset_view();
    library_opened(job->path);
    const std::size_t count = f.state.size();
    store_.replace(std::move(f.state));
    link_notice_ = "Opened " + name + ": " + counted(count, "dataset");
    if (f.stats.datasets_dropped > 0)
        link_notice_ += QStringLiteral(" (%1 dropped at an outage of the link)")
                            .arg(qulonglong(f.stats.datasets_dropped));
    // A connection that did not end as asked: its dataset in progress is not a result.
    if (const std::string cut = cut_notice(f.stats); !cut.empty()) {
        link_notice_ += QStringLiteral("; ") + QString::fromStdString(cut);
        notes_.note("Opened download " + job->path.toStdString() + ": " + cut);
    }
    if (!f.journal_problem.empty()) {
        const std::string note =
            journal_problem_note(journal_path(job->path.toStdString()), f.journal_problem);
        link_notice_ += QStringLiteral("; ") + QString::fromStdString(note);
        notes_.note("Opened download " + job->path.toStdString() + ": " + note);
    }
    notes_.note("Opened download " + job->path.toStdString() + ": " + std::to_string(count) +
                " datasets");
    shown_source_ = name;
    update_window_title();
    remember_download(job->path);
    rebuild_recent_menu();
    on_dataset_closed();  // the status bar too
}

void MainWindow::show_saved_downloads() {
    const QString folder = downloads_folder();
    QDir().mkpath(folder);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
        set_link_notice("Cannot show the folder " + folder);
        notes_.note("Cannot show the folder " + folder.toStdString());
    }
}

void MainWindow::show_about() {
    view::show_info(
        this, QStringLiteral("About NIVARO Downloader"),
        QStringLiteral("NIVARO Downloader %1\n"
                       "Velmora\n\n"
                       "Licence: GPL-3.0-or-later\n\n"
                       "Saved downloads:\n%2")
            .arg(QString::fromLatin1(kVersionText), QDir::toNativeSeparators(downloads_folder())));
}

void MainWindow::show_connect_failure() {
    const link::ConnectFailure f = reader_->last_connect_failure();
    set_link_notice(connect_failure_status(f));
    if (f.device.empty()) return;  // no port chosen: the status line says enough
    const QString group = QString::fromStdString(link::device_group_name(f.device));
    view::show_warning(this, QStringLiteral("Cannot open the port"),
                       connect_failure_text(f, group));
}

void MainWindow::set_link_notice(const QString& text) {
    link_notice_ = text;
    update_status();
}

void MainWindow::on_transfer_interrupted(const DroppedDataset& dropped) {
    if (!dropped.dropped) {
        notes_.note("The link was interrupted; no dataset was in progress");
        return;
    }
    const QString text = transfer_interrupted_status(dropped);
    notes_.note(text.toStdString());
    set_link_notice(text);
    // The status line changes with the next event; this stays until the user dismisses it.
    notice_bar_->show_notice(transfer_interrupted_notice(dropped, store_.size() + 1));
}

// The dataset in progress at a Disconnect is incomplete: it was left out, as Open of the saved
// download leaves it out.
void MainWindow::on_download_cut(std::size_t dataset) {
    const QString text = QString::fromStdString(cut_notice(dataset));
    notes_.note(text.toStdString());
    set_link_notice(text);
    notice_bar_->show_notice(text);
}

void MainWindow::on_capture_failed(const QString& text) {
    capture_notice_ = text;
    update_status();
}

}  // namespace nivaro::app
