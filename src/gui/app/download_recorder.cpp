#include "gui/app/download_recorder.hpp"

#include <ctime>

#include "core/link/capture_files.hpp"
#include "core/platform/path_text.hpp"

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
    events.on_held = [this](const link::CaptureStatus& status) {
        const std::string text = status.held_reason.empty()
                                     ? "Saving the download to " + status.path + " again"
                                     : "Cannot save the download in " + status.folder + ": " +
                                           status.held_reason + " (" +
                                           std::to_string(status.held_bytes) + " bytes held, " +
                                           std::to_string(status.lost_bytes) + " lost)";
        QMetaObject::invokeMethod(
            this,
            [this, text] {
                notes_.note(text);
                emit held_changed();
            },
            Qt::QueuedConnection);
    };
    const std::string name = link::capture_file_name(device.toStdString(), std::time(nullptr));
    planned_path_ = folder_ + QLatin1Char('/') + QString::fromStdString(name);
    return writer_.create_on_first_byte({folder_.toStdString()}, name, std::move(events));
}

QString DownloadRecorder::save_unsaved_in(const QString& folder) {
    for (const link::CaptureStatus& s : writer_.unsaved()) {
        const std::string name = s.path.empty()
                                     ? planned_path_.section(QLatin1Char('/'), -1).toStdString()
                                     : platform::text_of(platform::path_of(s.path).filename());
        const std::string path =
            platform::text_of(platform::path_of(folder.toStdString()) / platform::path_of(name));
        if (const std::string why = writer_.save_as(s.id, path); !why.empty()) {
            notes_.note("Cannot save the download as " + path + ": " + why);
            return QString::fromStdString(why);
        }
        notes_.note("The download is saved as " + path);
    }
    writer_.drain();
    return {};
}

}  // namespace nivaro::app
