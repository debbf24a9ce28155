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
    events.on_created = [this](const std::string& path) {
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                notes_.note("Saving the download to " + path);
                emit created(QString::fromStdString(path));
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
    planned_path_ = folder_ + QLatin1Char('/') + QString::fromStdString(name);
    return writer_.create_on_first_byte({folder_.toStdString()}, name, std::move(events));
}

}  // namespace nivaro::app
