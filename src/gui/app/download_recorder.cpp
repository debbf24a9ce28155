#include "gui/app/download_recorder.hpp"

#include <ctime>

#include "core/link/capture_files.hpp"

namespace nivaro::app {

DownloadRecorder::DownloadRecorder(QString folder, Notes& notes, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), notes_(notes) {}

DownloadRecorder::~DownloadRecorder() = default;

std::shared_ptr<link::CaptureSink> DownloadRecorder::start(const QString& device) {
    // The writer thread tells what happened; the notes and the status bar are the UI thread's.
    link::CaptureEvents events;
    const std::uint64_t connection = ++connection_;
    events.on_created = [this, connection](const std::string& path) {
        QMetaObject::invokeMethod(
            this,
            [this, path, connection] {
                notes_.note("Saving the download to " + path);
                // The file of a connection that ended before this was told is not the one
                // the window shows now.
                if (connection == connection_) emit created(QString::fromStdString(path));
            },
            Qt::QueuedConnection);
    };
    events.on_failed = [this](const std::string& path, const std::string& reason) {
        QMetaObject::invokeMethod(
            this,
            [this, path, reason] {
                const std::string text = "Cannot save the download" +
                                         (path.empty() ? "" : " to " + path) + ": " + reason;
                notes_.note(text);
                emit failed(QString::fromStdString(text));
            },
            Qt::QueuedConnection);
    };
    const std::string name = link::capture_file_name(device.toStdString(), std::time(nullptr));
    return writer_.create_on_first_byte({folder_.toStdString()}, name, std::move(events));
}

}  // namespace nivaro::app
