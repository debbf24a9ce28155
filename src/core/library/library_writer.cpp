/*
 * Sends a change either to the library or to a queue file. record() and save_edit() share one
 * path: flush() empties the queue, library() gives the open connection, the change is written, and
 * a LibraryError at any of these steps ends in queueing it. Failures on that path go through
 * failed(), and problem_ keeps the reason until a later write succeeds.
 */
#include "core/library/library_writer.hpp"

namespace nivaro::library {

LibraryWriter::LibraryWriter(Opener open, std::string queue_file)
    : open_(std::move(open)), queue_(std::move(queue_file)) {}

// The pointer stays owned here and dies at the next failed(), so it must be asked for again after
// a failure.
Library* LibraryWriter::library() {
    if (!library_) {
        try {
            library_ = open_();
        } catch (const LibraryError& e) {
            failed(e.what());
        }
    }
    return library_.get();
}

void LibraryWriter::failed(const std::string& why) {
    problem_ = why;
    // Opened again for the next change: the file may have been moved away and a new library
    // started meanwhile.
    library_.reset();
}

bool LibraryWriter::flush() {
    QueueCounts waiting;
    try {
        waiting = queue_.counts();
    } catch (const LibraryError& e) {
        failed(e.what());
        return false;
    }
    // An empty queue leaves the library unopened and problem_ as it was.
    if (waiting.changes == 0) return true;
    Library* lib = library();
    if (!lib) return false;
    try {
        // When this throws, flushed_ keeps the result of the earlier write.
        flushed_ = queue_.write_to(*lib);
        problem_.clear();
        return true;
    } catch (const LibraryError& e) {
        failed(e.what());
        return false;
    }
}

std::optional<std::vector<Recorded>> LibraryWriter::record(const std::vector<Dataset>& datasets,
                                                           const Source& source,
                                                           const ChangeStamp& stamp) {
    if (flush()) {
        if (Library* lib = library()) {
            try {
                std::vector<Recorded> done = lib->record(datasets, source, stamp);
                problem_.clear();
                return done;
            } catch (const LibraryError& e) {
                failed(e.what());
            }
        }
    }
    queue_.add_record(datasets, source, stamp);
    return std::nullopt;
}

bool LibraryWriter::save_edit(const Dataset& dataset, std::optional<std::int64_t> id,
                              const UserEdit& edit, const ChangeStamp& stamp) {
    if (flush()) {
        if (Library* lib = library()) {
            try {
                if (!id) id = lib->find(dataset);
                // An edit is saved under a dataset's id, so a dataset the library lacks is
                // recorded first, with an empty source.
                if (!id) id = lib->record({dataset}, {}, stamp).at(0).id;
                lib->save_edit(*id, edit, stamp);
                problem_.clear();
                return true;
            } catch (const LibraryError& e) {
                failed(e.what());
            }
        }
    }
    queue_.add_edit(dataset, edit, stamp);
    return false;
}

QueueCounts LibraryWriter::queued() {
    try {
        return queue_.counts();
    } catch (const LibraryError& e) {
        // Set directly, not through failed(): only the queue could not be read, so the open
        // library is kept.
        problem_ = e.what();
        return {};
    }
}

}  // namespace nivaro::library
