// The window's record of every download: each connection's received bytes go to a capture
// file in the saved-downloads folder, written on a thread of its own.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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

    // The file the capture of the last start() went to; empty while there is none.
    QString last_path() const;
    // Waits until the writer tried everything it was given (the file of a first byte is made).
    void drain() { writer_.drain(); }

    // The captures whose bytes the disk refused so far (held in memory, tried again).
    std::vector<link::CaptureStatus> unsaved() const { return writer_.unsaved(); }
    // Saves each of them whole in `folder`, under its own name. Empty, or what failed.
    QString save_unsaved_in(const QString& folder);

  signals:
    // The capture file of the last start() was created (its first byte came), or moved by
    // save_unsaved_in.
    void created(const QString& path);
    // The file of the last start() is known: the file the writer actually made ("NAME-2.txt"
    // when the name was taken, another folder after save_unsaved_in), or empty when none could
    // be made (a file may still come once the disk takes bytes again).
    void source_known(const QString& path);
    // save_unsaved_in moved a capture file.
    void moved(const QString& from, const QString& to);
    // Saving failed (once per connection); the download goes on. On the UI thread.
    void failed(const QString& text);
    // The disk refused bytes (they are held), lost some of them, or took them again.
    void held_changed();

  private:
    QString folder_;
    std::uint64_t connection_ = 0;  // the start() calls so far
    QString planned_name_;          // the file name of the last start()
    // The last file made and its connection: set on the writer thread.
    mutable std::mutex made_mutex_;
    std::pair<std::uint64_t, QString> made_;
    Notes& notes_;
    link::CaptureWriter writer_;
};

}  // namespace nivaro::app
