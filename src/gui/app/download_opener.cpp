#include "gui/app/download_opener.hpp"

#include <QFileInfo>
#include <QFuture>
#include <QFutureWatcher>
#include <QLabel>
#include <QProgressDialog>
#include <QPromise>

#include <algorithm>

#include "core/model/notes.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/message_boxes.hpp"

namespace nivaro::app {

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

}  // namespace

DownloadOpener::DownloadOpener(QWidget* window, Notes& notes, Opened opened)
    : window_(window), notes_(notes), opened_(std::move(opened)) {}

DownloadOpener::~DownloadOpener() {
    end();
}

bool DownloadOpener::start(const QString& path) {
    if (busy()) return false;
    auto job = std::make_shared<OpenJob>();
    job->path = path;
    job_ = job;
    emit busy_changed();

    // The dialog shows only when reading takes longer than half a second.
    const qint64 size = QFileInfo(path).size();
    job->progress = new QProgressDialog(window_);
    auto* reading = new QLabel(QStringLiteral("Reading %1\u2026").arg(QFileInfo(path).fileName()));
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
            [this] { view::guarded(notes_, "open_download", [&] { finish(); }); });
    job->progress->setValue(0);

    // The whole file is read and parsed on a thread of its own (a plain thread: the program
    // does without the Qt Concurrent module), into a state of its own; the store takes it on
    // the UI thread in one step.
    QPromise<DownloadFile> promise;
    job->watcher->setFuture(promise.future());
    const std::string file = path.toStdString();
    thread_ = std::thread([promise = std::move(promise), file, size]() mutable {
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

void DownloadOpener::end() {
    if (job_) job_->watcher->cancel();
    if (thread_.joinable()) thread_.join();
    if (!job_) return;
    // Stopped and hidden now: a box shown next must not have the dialog pop up beside it.
    job_->watcher->disconnect();
    job_->progress->reset();
    job_->progress->hide();
    job_->watcher->deleteLater();
    job_->progress->deleteLater();
    job_.reset();
    emit busy_changed();
}

void DownloadOpener::finish() {
    const std::shared_ptr<OpenJob> job = job_;
    if (!job || !job->watcher->isFinished()) return;
    // The thread has finished its promise; let it end before the result is taken: taking it
    // resets the future's state, which the promise's destructor on that thread still reads
    // (it would cancel the future again, racing with this thread).
    if (thread_.joinable()) thread_.join();
    // Cancelled in the dialog, perhaps after the last piece: the file is not taken.
    QFuture<DownloadFile> future = job->watcher->future();
    const bool cancelled = future.isCanceled() || future.resultCount() == 0;
    DownloadFile f = cancelled ? DownloadFile{} : future.takeResult();
    end();
    if (cancelled || f.problem == DownloadFileProblem::Cancelled) {
        notes_.note("Open download cancelled: " + job->path.toStdString());
        return;
    }
    if (f.problem != DownloadFileProblem::None) {
        const QString why = QString::fromStdString(download_file_problem_text(f));
        notes_.note("Not a download: " + job->path.toStdString() + " " + why.toStdString());
        view::show_error(window_, QStringLiteral("Open download"),
                         f.problem == DownloadFileProblem::Unreadable
                             ? job->path + "\n\nThis file " + why + "."
                         : f.problem == DownloadFileProblem::NotAFile
                             ? job->path + "\n\nThis is not a download: it " + why + "."
                             : job->path + "\n\nThis is not a download: the file " + why + ".");
        return;
    }
    opened_(job->path, std::move(f));
}

}  // namespace nivaro::app
