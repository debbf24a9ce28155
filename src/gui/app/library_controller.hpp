// The window's side of the lab library: datasets received or opened are recorded, their saved
// edits come back, and the user's edits are saved as they are made. The library is used on a
// thread of its own, so a slow disk or a busy library never holds up the window; results come
// back as signals on the UI thread.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/library/library.hpp"

namespace nivaro::app {

// What the window knows of the library for the datasets on display.
struct LibraryState {
    std::size_t handed = 0;           // datasets of the display handed to the library
    std::vector<signed char> is_new;  // by index: -1 not yet known, 0 known, 1 new
    std::set<std::pair<std::size_t, std::string>> edited;  // keys the user set in this display
    bool opened = false;  // the display is an opened file, not a connection
};

class LibraryController : public QObject {
    Q_OBJECT
  public:
    using Opener = std::function<std::unique_ptr<library::Library>()>;
    // `open` runs on the library's thread, once, at the first task.
    explicit LibraryController(Opener open, QObject* parent = nullptr);
    ~LibraryController() override;  // finishes what was asked, then ends its thread

    // A new display (Connect, Open, Disconnect): datasets are numbered from 0 again, and results
    // still due for the display before are dropped.
    void begin_display();
    std::uint64_t display() const { return display_; }
    // Opens another connection to the same library (the Library view reads through its own).
    const Opener& opener() const { return open_; }
    // Where the datasets of this display come from (a capture file).
    void set_source(const std::string& file);
    // Datasets `first`, `first + 1`, ... of the display arrived, as received.
    void record(std::size_t first, std::vector<Dataset> datasets);
    // The user edited dataset `index` of the display.
    void save_edit(std::size_t index, const UserEdit& edit);
    // Adds every saved download in `folder` (the first start), oldest name first, telling
    // the progress; files that are not downloads are skipped.
    void import_folder(const std::string& folder);
    // Waits until everything asked so far is done (tests, closing).
    void drain();

  signals:
    // Dataset `index` of display `display` is in the library; `saved` are its saved edits.
    void recorded(quint64 display, qulonglong index, bool is_new,
                  const std::vector<nivaro::UserEdit>& saved);
    // Everything of display `display` asked so far is recorded: `datasets`, `fresh` new.
    void display_recorded(quint64 display, qulonglong datasets, qulonglong fresh);
    // Importing a folder: `done` of `total` files (total 0: finished, `datasets` added).
    void import_progress(qulonglong done, qulonglong total, qulonglong datasets);
    // The library cannot be used (told once per problem); the window goes on without it.
    void failed(const QString& text);

  private:
    void run();
    void post(std::function<void()> task);
    // On the library's thread: the library, opened at the first use; nullptr when it cannot be.
    library::Library* library();
    void tell_failure(const std::string& text);

    Opener open_;
    std::uint64_t display_ = 1;  // UI thread

    // The library's thread and its state.
    std::unique_ptr<library::Library> library_;
    bool open_tried_ = false;
    std::string told_;
    std::uint64_t worker_display_ = 1;
    std::vector<std::int64_t> ids_;  // of the worker's display, by index
    std::string source_;
    // Recorded before the source was known (the capture file is made at the first byte, and
    // its news may come after a close): they get the source when it comes.
    std::vector<Dataset> unsourced_;
    std::string downloaded_at_;
    std::size_t fresh_ = 0;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace nivaro::app
