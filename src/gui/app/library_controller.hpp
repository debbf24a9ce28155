// The window's side of the lab library: datasets received or opened are recorded, their saved
// edits come back, and the user's edits are saved as they are made. The library is used on a
// thread of its own, so a slow disk or a busy library never holds up the window; results come
// back as signals on the UI thread. What the library cannot take waits in its queue (see
// LibraryWriter) and is written when the library answers again: at the next change, or when
// the controller tries again a few seconds later.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/library/library.hpp"
#include "core/library/library_writer.hpp"
#include "core/link/worker_queue.hpp"

namespace nivaro::app {

class LibraryController : public QObject {
    Q_OBJECT
  public:
    using Opener = std::function<std::unique_ptr<library::Library>()>;
    // `open` runs on the library's thread, at the first task and again after a failure;
    // `queue_file` keeps what the library cannot take yet (library::queue_file_of).
    LibraryController(Opener open, std::string queue_file, QObject* parent = nullptr);
    ~LibraryController() override;  // finishes what was asked, then ends its thread

    // A new display (Connect, Open, Disconnect): datasets are numbered from 0 again, and results
    // still due for the display before are dropped.
    void begin_display();
    std::uint64_t display() const { return display_; }
    // Opens another connection to the same library (the Library view reads through its own).
    const Opener& opener() const { return open_; }
    // Where the datasets of this display come from (a capture file); empty: none. Datasets
    // that waited for it (expect_source) are recorded now.
    void set_source(const std::string& file);
    // A capture file of this display is to come (a connection: its file is made at the first
    // byte, under a name known only then): datasets wait for set_source before they are
    // recorded, so that their first receipt names it. A new display writes them without one.
    void expect_source();
    // The program moved the capture file `from` to `to` ("Save the download as…"): the
    // datasets recorded from it name the new file.
    void move_source(const std::string& from, const std::string& to);
    // Datasets `first`, `first + 1`, ... of the display arrived, as received.
    void record(std::size_t first, std::vector<Dataset> datasets);
    // The user edited dataset `index` of the display.
    void save_edit(std::size_t index, const UserEdit& edit);
    // The first start: adds every saved download in `folder`, oldest name first, telling the
    // progress, unless this library had its first start already (another program that made
    // the file meanwhile does not count); files that are not downloads are skipped.
    void import_folder(const std::string& folder);
    // Reads the lab's limits (told by limits_read): at the start, at each new display and
    // after the Limits dialog changed them.
    void read_limits();
    // Writes what waits in the queue now (the controller also tries every few seconds).
    void retry();
    // Waits until everything asked so far is done (tests, closing).
    void drain();
    // Edits waiting in the queue, as last counted (UI thread).
    std::size_t waiting_edits() const { return waiting_edits_; }
    const std::string& queue_file() const { return queue_file_; }

  signals:
    // Dataset `index` of display `display` is in the library; `saved` are its saved edits.
    void recorded(quint64 display, qulonglong index, bool is_new,
                  const std::vector<nivaro::UserEdit>& saved);
    // Everything of display `display` asked so far is recorded: `datasets`, `fresh` new.
    void display_recorded(quint64 display, qulonglong datasets, qulonglong fresh);
    // Importing a folder: `done` of `total` files (total 0: finished, `datasets` added).
    void import_progress(qulonglong done, qulonglong total, qulonglong datasets);
    // The library cannot be used (told once per problem until it works again); the window
    // goes on without it.
    void failed(const QString& text);
    // A change could be neither saved nor queued: the library will not have it.
    void lost(const QString& text);
    // The library takes changes again after a failure.
    void available();
    // The queue holds `edits` edits (of `changes` changes).
    void queue_changed(qulonglong edits, qulonglong changes);
    // The lab's limits as the library holds them now (not told when it cannot be read).
    void limits_read(const std::vector<nivaro::Limit>& limits);

  private:
    void post(std::function<void()> task);
    // On the library's thread: after a change, what the window is told of the library's state.
    // True when datasets waiting in the queue were resolved (and the display told).
    bool tell_state();
    void tell_failure(const std::string& text);
    // Datasets of the display whose record waited in the queue get their ids once it is
    // written, and the window their marks and saved edits. True when the display was told.
    bool resolve_queued();
    void emit_recorded(std::size_t index, std::int64_t id, bool is_new);
    // On the library's thread: records datasets `first`, ... of the display with the source.
    void write_records(std::size_t first, const std::vector<Dataset>& datasets,
                       const library::ChangeStamp& stamp);
    // Records what waits for the source, with the source as it is now.
    void write_waiting();
    void tell_display_recorded();

    Opener open_;
    std::string queue_file_;
    std::uint64_t display_ = 1;      // UI thread
    std::size_t waiting_edits_ = 0;  // UI thread
    QTimer retry_timer_;             // UI thread

    // The library's thread and its state.
    library::LibraryWriter writer_;
    std::string told_;
    std::uint64_t worker_display_ = 1;
    std::vector<Dataset> received_;  // of the worker's display, by index
    std::vector<std::int64_t> ids_;  // of the worker's display, by index (0: not known yet)
    std::set<std::size_t> queued_;   // indexes of the display whose record waits in the queue
    std::string source_;
    // Recorded before the source was known (the capture file is made at the first byte, and
    // its news may come after a close): they get the source when it comes.
    std::vector<Dataset> unsourced_;
    // While the display's capture file is expected: the records that wait for its name.
    struct WaitingRecord {
        std::size_t first;
        std::vector<Dataset> datasets;
        library::ChangeStamp stamp;
    };
    bool source_expected_ = false;
    std::vector<WaitingRecord> waiting_;
    std::string downloaded_at_;
    std::size_t fresh_ = 0;

    // The library's thread, last: it ends before the state it works on goes.
    WorkerQueue<std::function<void()>> worker_;
};

}  // namespace nivaro::app
