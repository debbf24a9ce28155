// What the library could not take yet (busy past its timeout, damaged, a full disk, read-only):
// datasets to record and edits, kept in order in a small SQLite file beside it until they can
// be written. Each change is committed to that file (synchronously) before its caller is told
// it is queued, so a crash or a power cut meanwhile loses none of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/library/library.hpp"

namespace nivaro::library {

// The queue beside the library at `library_path` ("library.sqlite3": "library-queue.sqlite3").
std::string queue_file_of(const std::string& library_path);

struct QueueCounts {
    std::size_t changes = 0;  // every queued change
    std::size_t edits = 0;    // the edits among them
};

// A dataset the queue recorded, and what recording it did.
struct QueuedRecord {
    DatasetKey key;
    Recorded recorded;
};

class WriteQueue {
  public:
    explicit WriteQueue(std::string path) : path_(std::move(path)) {}

    // Queue one change. Throws LibraryError when the queue cannot be written either.
    // Each keeps `stamp`, so that the history says when and by whom the change was made, not
    // when the queue was written.
    void add_record(const std::vector<Dataset>& datasets, const Source& source,
                    const ChangeStamp& stamp);
    // An edit of `dataset` (as received): its lines come along, so the edit finds its dataset
    // even in a library that never held it.
    void add_edit(const Dataset& dataset, const UserEdit& edit, const ChangeStamp& stamp);

    // What waits; nothing when there is no queue file. Throws LibraryError.
    QueueCounts counts() const;
    // Writes every queued change to `lib` in the order queued, in one transaction of the
    // library, and then takes them off the queue: all of them or none. Returns what recording
    // the queued datasets did. Throws LibraryError.
    std::vector<QueuedRecord> write_to(Library& lib);

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace nivaro::library
