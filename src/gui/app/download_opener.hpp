// Open of a saved download: the file is read and parsed on a thread of its own, with a progress
// dialog when it takes a while; a file that is not a download is told in a message box, and a
// file read whole is handed to the window.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <thread>

#include "core/link/download_file.hpp"

class QWidget;

namespace nivaro {
class Notes;
}

namespace nivaro::app {

struct OpenJob;

class DownloadOpener : public QObject {
    Q_OBJECT
  public:
    // Gets each download read whole (on the UI thread).
    using Opened = std::function<void(const QString& path, DownloadFile file)>;

    // The progress dialog and the boxes belong to `window`.
    DownloadOpener(QWidget* window, Notes& notes, Opened opened);
    ~DownloadOpener() override;

    // Starts reading `path`; false while another file is read.
    bool start(const QString& path);
    bool busy() const { return job_ != nullptr; }
    // Stops a file being read (closing) and waits for its thread.
    void end();

  signals:
    // A file began or ended being read.
    void busy_changed();

  private:
    void finish();

    QWidget* window_;
    Notes& notes_;
    Opened opened_;
    std::shared_ptr<OpenJob> job_;
    std::thread thread_;
};

}  // namespace nivaro::app
