/*
 * Passes all library access to a worker, so the window does not wait for the database. The public
 * methods post tasks, and the state of the display (datasets, their ids, the source file, what is
 * queued) is touched only inside those tasks, in the order they were asked for. Results return as
 * queued calls on this object, which emit the signals in its own thread. Each dataset is either
 * recorded at once, held back until its source file is known, or put in the queue file and
 * resolved by a later retry.
 */
#include "gui/app/library_controller.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "core/library/dataset_identity.hpp"
#include "core/link/download_file.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::app {

namespace {

// How often what waits in the queue is tried again.
constexpr int kRetryMs = 5000;

}  // namespace

LibraryController::LibraryController(Opener open, std::string queue_file, QObject* parent)
    : QObject(parent),
      open_(open),
      queue_file_(queue_file),
      writer_(std::move(open), std::move(queue_file)),
      // A task is never kept: the retry interval does not apply.
      worker_({{},
               [](std::function<void()>& task, std::uint64_t) {
                   task();
                   return true;
               },
               {},
               {}},
              std::chrono::milliseconds(kRetryMs)) {
    worker_.start();
    retry_timer_.setInterval(kRetryMs);
    connect(&retry_timer_, &QTimer::timeout, this, &LibraryController::retry);
    connect(this, &LibraryController::queue_changed, this,
            [this](qulonglong edits, qulonglong changes) {
                // Runs in this object's thread, because queue_changed is emitted by a queued call;
                // the timer may only be started and stopped there.
                waiting_edits_ = edits;
                // An active timer is left alone: starting it again at each report would put off
                // the retry for as long as changes keep coming. At 0 changes it stops.
                if (changes == 0)
                    retry_timer_.stop();
                else if (!retry_timer_.isActive())
                    retry_timer_.start();
            });
    // Changes queued by an earlier run, or by another program, are written too.
    retry();
}

LibraryController::~LibraryController() {
    // A file that never came: what waits for it is recorded without one.
    post([this] { write_waiting(); });
    // The tasks use this object's members, so the worker has to end before they go. Signals still
    // queued for this object are dropped by Qt when it is destroyed.
    worker_.stop();  // finishes what was asked
}

void LibraryController::post(std::function<void()> task) {
    worker_.push(std::move(task));
}

void LibraryController::read_limits() {
    post([this] {
        library::Library* lib = writer_.library();
        if (!lib) return;  // told by the next change, as every failure is
        try {
            // The limits are read here on the worker and travel as a copy inside the lambda; only
            // the emit happens in the object's thread.
            QMetaObject::invokeMethod(
                this, [this, limits = lib->limits()] { emit limits_read(limits); },
                Qt::QueuedConnection);
        } catch (const std::exception& e) {
            tell_failure(e.what());
        }
    });
}

void LibraryController::drain() {
    worker_.drain();
}

// Tells the same text once in a row, so a retry every few seconds does not repeat it. A different
// text is told, and tell_state clears told_ when the writer has no problem left. Call it from
// worker tasks only, as told_ has no lock.
void LibraryController::tell_failure(const std::string& text) {
    if (text == told_) return;
    told_ = text;
    QMetaObject::invokeMethod(
        this, [this, text] { emit failed(QString::fromStdString(text)); }, Qt::QueuedConnection);
}

// Brings the listeners up to date after a write or a retry: first the datasets that left the
// queue, then failure or recovery, then the queue's counts. True means resolve_queued found some
// and has already looked at the display's total, so the caller need not.
bool LibraryController::tell_state() {
    const bool resolved = resolve_queued();
    if (!writer_.problem().empty()) {
        tell_failure(writer_.problem());
    } else if (!told_.empty()) {
        told_.clear();
        QMetaObject::invokeMethod(
            this, [this] { emit available(); }, Qt::QueuedConnection);
    }
    const library::QueueCounts waiting = writer_.queued();
    QMetaObject::invokeMethod(
        this,
        [this, edits = qulonglong(waiting.edits), changes = qulonglong(waiting.changes)] {
            emit queue_changed(edits, changes);
        },
        Qt::QueuedConnection);
    return resolved;
}

// Tells that one dataset is in the library, along with the edits saved for it. If reading those
// fails, the dataset is still reported, with no edits.
void LibraryController::emit_recorded(std::size_t index, std::int64_t id, bool is_new) {
    std::vector<UserEdit> saved;
    if (library::Library* lib = writer_.library()) {
        try {
            saved = lib->edits(id);
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
        }
    }
    // An id other than 0 marks the dataset as recorded; tell_display_recorded and save_edit rely
    // on that.
    ids_[index] = id;
    fresh_ += is_new ? 1 : 0;
    // Copied now: by the time the queued call runs, the worker may have moved on to another
    // display.
    const std::uint64_t display = worker_display_;
    const qulonglong at = index;
    QMetaObject::invokeMethod(
        this,
        [this, display, at, is_new, saved = std::move(saved)] {
            emit recorded(display, at, is_new, saved);
        },
        Qt::QueuedConnection);
}

void LibraryController::tell_display_recorded() {
    // Told once every dataset is in: those waiting in the queue once it is written.
    if (ids_.empty() || std::count(ids_.begin(), ids_.end(), 0) > 0) return;
    if (worker_.pending()) return;  // more to come
    const std::uint64_t display = worker_display_;
    const qulonglong count = ids_.size(), fresh = fresh_;
    QMetaObject::invokeMethod(
        this, [this, display, count, fresh] { emit display_recorded(display, count, fresh); },
        Qt::QueuedConnection);
}

// After a flush, looks up the display's queued datasets in the library by key and reports those it
// finds. The others stay in queued_ for the next retry.
bool LibraryController::resolve_queued() {
    if (queued_.empty() || !writer_.problem().empty()) return false;
    library::Library* lib = writer_.library();
    if (!lib) return false;
    const std::size_t before = queued_.size();
    try {
        for (auto it = queued_.begin(); it != queued_.end();) {
            const library::DatasetKey key = library::key_of(received_[*it]);
            const std::optional<std::int64_t> id = lib->find(key);
            if (!id) {
                ++it;
                continue;
            }
            bool is_new = false;
            // One dataset can have been flushed more than once, for instance a second time to add
            // its source. It counts as new if one of those records was new, even when a later one
            // was not.
            for (const library::QueuedRecord& r : writer_.flushed())
                if (r.key.serial == key.serial && r.key.start_time == key.start_time &&
                    r.key.lines_hash == key.lines_hash)
                    is_new = is_new || r.recorded.is_new;
            emit_recorded(*it, *id, is_new);
            // erase gives the next valid iterator, which is why the loop header does not advance.
            it = queued_.erase(it);
        }
    } catch (const library::LibraryError& e) {
        tell_failure(e.what());
        return false;
    }
    if (queued_.size() == before) return false;
    tell_display_recorded();
    return true;
}

// Flushing comes first, since tell_state looks for the queued datasets in what was just written.
void LibraryController::retry() {
    post([this] {
        writer_.flush();
        tell_state();
    });
}

void LibraryController::begin_display() {
    // The number rises at once in the caller's thread, so answers still on their way for the old
    // display no longer match. The worker takes it over only when it reaches this task, after the
    // old display's work.
    const std::uint64_t display = ++display_;
    post([this, display] {
        // Nothing waits past its display: without a file, the datasets are recorded without one.
        write_waiting();
        worker_display_ = display;
        received_.clear();
        ids_.clear();
        queued_.clear();
        source_.clear();
        unsourced_.clear();
        source_expected_ = false;
        // One time for the whole display, stored with each of its records as the time of download.
        downloaded_at_ = library::utc_text(static_cast<std::int64_t>(std::time(nullptr)));
        fresh_ = 0;
    });
}

void LibraryController::set_source(const std::string& file) {
    post([this, file] {
        // Set before write_waiting, so that the records held back are written with this file.
        source_ = file;
        write_waiting();
        // Datasets recorded earlier without a source are recorded once more to gain it. An empty
        // file leaves them in unsourced_, ready for a later call with a name.
        if (unsourced_.empty() || file.empty()) return;
        try {
            // The result is not reported per dataset: write_records has done that already, and
            // this call only adds the source.
            writer_.record(unsourced_, {source_, downloaded_at_});
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
        }
        unsourced_.clear();
        tell_state();
    });
}

void LibraryController::expect_source() {
    post([this] {
        // An earlier file must not be named for datasets of the new connection.
        source_.clear();
        source_expected_ = true;
    });
}

void LibraryController::move_source(const std::string& from, const std::string& to) {
    post([this, from, to] {
        if (from.empty() || to.empty()) return;
        const bool shown = source_ == from;
        // Changed before the library is asked, so that later records name the new file even if the
        // move fails.
        if (shown) source_ = to;
        try {
            if (library::Library* lib = writer_.library()) {
                lib->move_source(from, to);
                // Reached when the library itself has renamed the source; without a library, or
                // after an exception, the fallback below runs.
                return;
            }
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
        }
        // The library cannot take the move now: the datasets on display gain the new file as
        // a source at least (queued when need be).
        if (!shown || received_.empty()) return;
        try {
            writer_.record(received_, {to, downloaded_at_});
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
        }
        tell_state();
    });
}

void LibraryController::record(std::size_t first, std::vector<Dataset> datasets) {
    // The stamp is taken in the caller's thread when the datasets arrive, and goes with them
    // through any waiting or queueing.
    post([this, first, datasets = std::move(datasets), stamp = library::stamp_now()] {
        // Needed when datasets come before the first begin_display.
        if (downloaded_at_.empty())
            downloaded_at_ = library::utc_text(static_cast<std::int64_t>(std::time(nullptr)));
        const std::size_t end = first + datasets.size();
        // The lists grow but do not shrink here: first = 2 with three datasets gives end = 5. New
        // ids start at 0, not recorded.
        if (received_.size() < end) {
            received_.resize(end);
            ids_.resize(end, 0);
        }
        std::copy(datasets.begin(), datasets.end(), received_.begin() + std::ptrdiff_t(first));
        // The datasets are already in received_ at this point, so an edit made while they wait
        // still finds its dataset by index.
        if (source_expected_) {
            waiting_.push_back({first, datasets, stamp});
            return;
        }
        write_records(first, datasets, stamp);
    });
}

void LibraryController::write_waiting() {
    // Cleared first, so that datasets arriving from now on are written directly.
    source_expected_ = false;
    std::vector<WaitingRecord> waiting = std::move(waiting_);
    // A moved-from vector has no promised content, so it is emptied explicitly. Otherwise records
    // could be written twice.
    waiting_.clear();
    for (const WaitingRecord& w : waiting) write_records(w.first, w.datasets, w.stamp);
}

void LibraryController::write_records(std::size_t first, const std::vector<Dataset>& datasets,
                                      const library::ChangeStamp& stamp) {
    const std::size_t end = first + datasets.size();
    // Remembered for set_source, which adds the file once it is known.
    if (source_.empty()) unsourced_.insert(unsourced_.end(), datasets.begin(), datasets.end());
    try {
        const auto done = writer_.record(datasets, {source_, downloaded_at_}, stamp);
        // A result means the library took them, with one entry per dataset in the order given:
        // entry i belongs to index first + i. No result means they went to the queue, and their
        // indexes wait in queued_ for resolve_queued.
        if (done) {
            for (std::size_t i = 0; i < done->size(); ++i)
                emit_recorded(first + i, (*done)[i].id, (*done)[i].is_new);
        } else {
            for (std::size_t i = first; i < end; ++i) queued_.insert(i);
        }
    } catch (const library::LibraryError& e) {
        // Neither in the library nor queued: the saved download stays their record.
        tell_failure(e.what());
    }
    // The total is told here only if tell_state resolved nothing and no dataset is queued;
    // otherwise resolve_queued tells it, and it would come twice.
    if (!tell_state() && queued_.empty()) tell_display_recorded();
}

void LibraryController::import_folder(const std::string& folder) {
    post([this, folder] {
        library::Library* lib = writer_.library();
        if (!lib) {
            tell_state();
            return;
        }
        try {
            // The library itself remembers a finished import, so this work is done once per
            // library and not at each start.
            if (lib->saved_downloads_imported()) return;
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
            return;
        }
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(platform::path_of(folder), ec))
            if (e.is_regular_file(ec)) files.push_back(platform::text_of(e.path()));
        // Directory order is not defined; sorting makes each run import in the same order.
        std::sort(files.begin(), files.end());
        std::size_t added = 0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (worker_.stopping()) return;  // closing: the rest waits for `library import`
            QMetaObject::invokeMethod(
                this, [this, i, n = files.size(), added] { emit import_progress(i, n, added); },
                Qt::QueuedConnection);
            DownloadFile f = read_download_file(files[i]);
            // A file that cannot be read as a download is passed over and does not stop the
            // import.
            if (f.problem != DownloadFileProblem::None) continue;
            std::error_code tec;
            const auto t = std::filesystem::last_write_time(platform::os_path_of(files[i]), tec);
            std::string when;
            // The file's last change stands in for the time of download; it stays empty when it
            // cannot be read.
            if (!tec)
                when = library::utc_text(std::chrono::duration_cast<std::chrono::seconds>(
                                             std::chrono::file_clock::to_sys(t).time_since_epoch())
                                             .count());
            try {
                for (const auto& r : lib->record(to_datasets(std::move(f.state)), {files[i], when}))
                    added += r.is_new ? 1 : 0;
            } catch (const std::exception& e) {
                tell_failure(e.what());  // the next start imports them again
                return;
            }
        }
        try {
            // Reached only after the loop has gone through all files; closing or a failed record
            // returns earlier and leaves the import to be done.
            lib->mark_saved_downloads_imported();
        } catch (const library::LibraryError& e) {
            tell_failure(e.what());
        }
        // Total 0 tells listeners that the import is over, with the number of new datasets.
        QMetaObject::invokeMethod(
            this, [this, added] { emit import_progress(0, 0, added); }, Qt::QueuedConnection);
    });
}

void LibraryController::save_edit(std::size_t index, const UserEdit& edit) {
    // When and by whom: now, not when the worker or the queue gets to it.
    post([this, index, edit, stamp = library::stamp_now()] {
        if (index >= received_.size()) return;  // never handed over: not a dataset of a display
        // An id of 0 becomes no id: the dataset is not recorded yet, and the writer gets the
        // dataset itself along with the edit.
        const std::optional<std::int64_t> id =
            ids_[index] ? std::optional<std::int64_t>(ids_[index]) : std::nullopt;
        try {
            writer_.save_edit(received_[index], id, edit, stamp);
        } catch (const library::LibraryError& e) {
            const std::string text =
                std::string(
                    "An edit could not be saved in the library, nor kept to be saved "
                    "later: ") +
                e.what();
            // Sent past tell_failure on purpose of its own signal: each lost edit is told, even
            // when the text is the same as before.
            QMetaObject::invokeMethod(
                this, [this, text] { emit lost(QString::fromStdString(text)); },
                Qt::QueuedConnection);
        }
        // Updates the number of waiting edits, as this one may have gone to the queue.
        tell_state();
    });
}

}  // namespace nivaro::app
