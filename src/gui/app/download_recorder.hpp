// The window's record of every download: each connection's received bytes go to a capture
// file in the saved-downloads folder, written on a thread of its own.
#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

#include "core/link/capture_writer.hpp"
#include "core/model/notes.hpp"

namespace nivaro::app {

class DownloadRecorder : public QObject {
    Q_OBJECT
  public:
    DownloadRecorder(QString folder, Notes& notes, QObject* parent = nullptr);
    ~DownloadRecorder() override;  // everything received is written before it goes

    void set_folder(const QString& folder) { folder_ = folder; }
    const QString& folder() const { return folder_; }

    // The capture of a connection to `device`: "<local date-time>_<device>.txt" in the folder,
    // made when its first byte arrives (none for a connection that received nothing).
    std::shared_ptr<link::CaptureSink> start(const QString& device);
    // Where the capture of the last start() goes once its first byte arrives.
    const QString& planned_path() const { return planned_path_; }

    // The captures whose bytes the disk refused so far (held in memory, tried again).
    std::vector<link::CaptureStatus> unsaved() const { return writer_.unsaved(); }
    // Saves each of them whole in `folder`, under its own name. Empty, or what failed.
    QString save_unsaved_in(const QString& folder);

  signals:
    // The capture file of the current connection was created (its first byte came).
    void created(const QString& path);
    // Saving failed (once per connection); the download goes on. On the UI thread.
    void failed(const QString& text);
    // The disk refused bytes (they are held), lost some of them, or took them again.
    void held_changed();

  private:
    QString folder_;
    QString planned_path_;
    Notes& notes_;
    link::CaptureWriter writer_;
};

}  // namespace nivaro::app
