// The window's record of every download: each connection's received bytes go to a capture
// file in the saved-downloads folder, written on a thread of its own.
#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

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

  signals:
    // The capture file of the last start() was created (its first byte came): the file it
    // actually made ("NAME-2.txt" when the name was taken, or in another folder).
    void created(const QString& path);
    // Saving failed (once per connection); the download goes on. On the UI thread.
    void failed(const QString& text);

  private:
    QString folder_;
    std::uint64_t connection_ = 0;  // the start() calls so far
    Notes& notes_;
    link::CaptureWriter writer_;
};

}  // namespace nivaro::app
