/*
 * Gives each connection a capture on the writer and turns the writer's callbacks into notes and
 * signals. The callbacks come on the writer's thread, so they build their text there and queue the
 * rest to the UI thread. Each carries the number of its start() call, by which late news of an
 * earlier connection is told apart. Only the last file made is shared directly between the
 * threads, under a mutex.
 */
#include "gui/app/download_recorder.hpp"

#include <ctime>

#include "core/link/capture_files.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::app {

DownloadRecorder::DownloadRecorder(QString folder, Notes& notes, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), notes_(notes) {}

// Members go in reverse order, so writer_, declared last, ends while the mutex and made_ its
// callbacks use still exist.
DownloadRecorder::~DownloadRecorder() = default;

std::shared_ptr<link::CaptureSink> DownloadRecorder::start(const QString& device) {
    // The writer thread tells what happened; the notes and the status bar are the UI thread's.
    link::CaptureEvents events;
    // A file of a connection that ended before this was told is not the one of the last start().
    const std::uint64_t connection = ++connection_;
    events.on_created = [this, connection](const std::string& path) {
        {
            // Stored before the notice is posted, so last_path() can answer before the UI thread
            // has handled it.
            std::lock_guard<std::mutex> g(made_mutex_);
            made_ = {connection, QString::fromStdString(path)};
        }
        QMetaObject::invokeMethod(
            this,
            [this, path, connection] {
                notes_.note("Saving the download to " + path);
                // If connection 1's file is told after a second start(), connection_ is 2: the
                // file is noted but not signalled.
                if (connection != connection_) return;
                emit created(QString::fromStdString(path));
                emit source_known(QString::fromStdString(path));
            },
            Qt::QueuedConnection);
    };
    events.on_failed = [this, connection](const std::string& path, const std::string& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, path, reason, connection] {
                const std::string text = "Cannot save the download" +
                                         (path.empty() ? "" : " to " + path) + ": " + reason;
                notes_.note(text);
                emit failed(QString::fromStdString(text));
                // With an empty path no file was made, so whoever waits for the source gets an
                // empty one.
                if (connection == connection_ && path.empty()) emit source_known({});
            },
            Qt::QueuedConnection);
    };
    events.on_held = [this, connection](const link::CaptureStatus& status) {
        const std::string text = status.held_reason.empty()
                                     ? "Saving the download to " + status.path + " again"
                                     : "Cannot save the download in " + status.folder + ": " +
                                           status.held_reason + " (" +
                                           std::to_string(status.held_bytes) + " bytes held, " +
                                           std::to_string(status.lost_bytes) + " lost)";
        // `status` is only a reference, so what the queued call needs is copied out of it here.
        QMetaObject::invokeMethod(
            this,
            [this, text, connection, unmade = status.path.empty() && !status.held_reason.empty()] {
                notes_.note(text);
                emit held_changed();
                if (connection == connection_ && unmade) emit source_known({});
            },
            Qt::QueuedConnection);
    };
    const std::string name = link::capture_file_name(device.toStdString(), std::time(nullptr));
    planned_name_ = QString::fromStdString(name);
    return writer_.create_on_first_byte({folder_.toStdString()}, name, std::move(events));
}

QString DownloadRecorder::last_path() const {
    std::lock_guard<std::mutex> g(made_mutex_);
    // Before the first start() both numbers are 0 and the path is still empty; after it, 1 against
    // 0 gives empty until a file is made.
    return made_.first == connection_ ? made_.second : QString();
}

QString DownloadRecorder::save_unsaved_in(const QString& folder) {
    for (const link::CaptureStatus& s : writer_.unsaved()) {
        const std::string name = s.path.empty()
                                     ? planned_name_.toStdString()
                                     : platform::text_of(platform::path_of(s.path).filename());
        const std::string path =
            platform::text_of(platform::path_of(folder.toStdString()) / platform::path_of(name));
        // The first failure ends the loop: captures already saved stay saved, and later ones are
        // not tried.
        if (const std::string why = writer_.save_as(s.id, path); !why.empty()) {
            notes_.note("Cannot save the download as " + path + ": " + why);
            return QString::fromStdString(why);
        }
        notes_.note("The download is saved as " + path);
        if (!s.path.empty())
            emit moved(QString::fromStdString(s.path), QString::fromStdString(path));
    }
    writer_.drain();
    return {};
}

}  // namespace nivaro::app
