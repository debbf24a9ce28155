// The datasets of a connection, owned behind one lock (the store lock). The reader thread adds
// to it through the parser; the UI thread reads copies and sets the user's keys.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"
#include "core/model/dataset.hpp"
#include "core/model/dataset_edits.hpp"

namespace nivaro {

class DatasetStore {
  public:
    DatasetStore() = default;
    DatasetStore(const DatasetStore&) = delete;
    DatasetStore& operator=(const DatasetStore&) = delete;

    // Readers: copies taken under the lock.
    std::size_t size() const;
    std::optional<Header> header(std::size_t index) const;
    std::optional<Dataset> dataset(std::size_t index) const;
    std::vector<Dataset> datasets() const;  // all of them, in download order
    // The chooser labels (`listdataset`): " " alone before the first close, empty after clear().
    std::vector<std::string> labels() const;
    // The chooser labels from position `first` on: listed labels never change, so a chooser
    // appends only the new ones, O(1) per close. nullopt before the first close (only the blank
    // placeholder) and when there are fewer than `first` labels.
    std::optional<std::vector<std::string>> labels_from(std::size_t first) const;
    // Rows arrived since the last close (`dataflag`).
    bool rows_seen() const;
    // Runs `fn(const DownloadState&)` under the lock and returns what it returns, for a read
    // that needs several things at once. `fn` must not call back into the store.
    template <class Fn>
    auto read(Fn&& fn) const {
        std::lock_guard lock(mutex_);
        return fn(static_cast<const DownloadState&>(state_));
    }

    // Writers.
    // The parser's handling of one download line; true when it closed a dataset.
    bool process_data(std::string_view line);
    // One received piece, as the reader thread hands it over (dropped when not UTF-8), and
    // half a second of silence. `still_wanted` is asked under the lock first: when it says no
    // (the link was closed meanwhile) nothing is handed over. True when a dataset closed.
    bool feed_line(std::string_view piece, ReplayStats* stats = nullptr,
                   const std::function<bool()>& still_wanted = {});
    bool feed_silence(ReplayStats* stats = nullptr, const std::function<bool()>& still_wanted = {});
    // The link failed (feed_outage): the dataset in progress is dropped and lines are ignored
    // up to the next delimiter line. Nothing happens when `still_wanted` says no.
    DroppedDataset feed_outage(const std::function<bool()>& still_wanted = {});
    // The connection ended: cut_dataset_in_progress (its position, 0 when none).
    std::size_t cut_dataset_in_progress();
    // A whole captured download, under one lock.
    ReplayStats replay_capture(std::string_view bytes);
    // Opening a saved download: everything held so far is replaced by `state` (parsed apart,
    // without the lock), as if a new connection had received it. Returns what was held.
    DownloadState replace(DownloadState&& state);
    // Sets one of the user's keys of dataset `index` (label, calibration override, manual
    // detection times). False when there is no such dataset.
    bool apply_edit(std::size_t index, const UserEdit& edit);
    // Disconnect: forgets datasets, labels and the parser's state.
    void clear();

  private:
    mutable std::mutex mutex_;
    DownloadState state_;
};

}  // namespace nivaro
