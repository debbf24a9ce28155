// A program's changes to the library, in the order it makes them. What the library cannot take
// (busy past its timeout, damaged, a full disk, read-only) goes to the queue beside it, and
// while anything waits there a newer change is queued behind it, never written past it; the
// queue is written first once the library answers again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/library/library.hpp"
#include "core/library/write_queue.hpp"

namespace nivaro::library {

class LibraryWriter {
  public:
    using Opener = std::function<std::unique_ptr<Library>()>;
    LibraryWriter(Opener open, std::string queue_file);

    // The library, opened at the first use and again after a failure; nullptr when it cannot
    // be opened now (problem() says why).
    Library* library();

    // Records the datasets: what recording did, or nothing when they were queued. Throws
    // LibraryError when they could be neither written nor queued.
    // `stamp` says when and by whom, written or queued alike.
    std::optional<std::vector<Recorded>> record(const std::vector<Dataset>& datasets,
                                                const Source& source,
                                                const ChangeStamp& stamp = stamp_now());
    // Saves an edit of `dataset` (as received), `id` its library id when known. True when
    // written, false when queued. Throws LibraryError when it could be neither.
    bool save_edit(const Dataset& dataset, std::optional<std::int64_t> id, const UserEdit& edit,
                   const ChangeStamp& stamp = stamp_now());
    // Writes what waits in the queue. True when nothing is left there.
    bool flush();
    // What the last flush that wrote the queue recorded.
    const std::vector<QueuedRecord>& flushed() const { return flushed_; }

    // What waits in the queue (none when it cannot be read: problem() says why).
    QueueCounts queued();
    const std::string& queue_file() const { return queue_.path(); }
    // Why the library did not take the last change; empty when it did.
    const std::string& problem() const { return problem_; }

  private:
    void failed(const std::string& why);

    Opener open_;
    WriteQueue queue_;
    std::unique_ptr<Library> library_;
    std::vector<QueuedRecord> flushed_;
    std::string problem_;
};

}  // namespace nivaro::library
