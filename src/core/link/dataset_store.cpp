/*
 * Guards one DownloadState with one mutex. Readers take the lock, copy what was asked for and
 * return the copy, so a caller holds no reference into state that a writer may change. The feeding
 * writers take the same lock and pass the state to the free function of the same name, so a reader
 * sees it before or after a whole call, not halfway through. The mutex is not recursive: a
 * callback run under it must not call back into the store.
 */
#include "core/link/dataset_store.hpp"

namespace nivaro {

std::size_t DatasetStore::size() const {
    std::lock_guard lock(mutex_);
    return state_.size();
}

std::optional<Header> DatasetStore::header(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= state_.header.size()) return std::nullopt;
    return state_.header[index];
}

std::optional<Dataset> DatasetStore::dataset(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= state_.header.size()) return std::nullopt;
    return Dataset{state_.header[index], state_.dataset[index]};
}

std::vector<Dataset> DatasetStore::datasets() const {
    std::lock_guard lock(mutex_);
    std::vector<Dataset> all;
    all.reserve(state_.header.size());
    for (std::size_t i = 0; i < state_.header.size(); ++i)
        all.push_back({state_.header[i], state_.dataset[i]});
    return all;
}

std::vector<std::string> DatasetStore::labels() const {
    std::lock_guard lock(mutex_);
    return state_.listdataset;
}

std::optional<std::vector<std::string>> DatasetStore::labels_from(std::size_t first) const {
    std::lock_guard lock(mutex_);
    // A `first` equal to the number of labels is allowed: with 3 labels, 3 gives an empty list
    // (nothing new) and 4 gives nullopt. The bound also keeps begin() + first inside the vector.
    if (state_.header.empty() || first > state_.listdataset.size()) return std::nullopt;
    return std::vector<std::string>(state_.listdataset.begin() + std::ptrdiff_t(first),
                                    state_.listdataset.end());
}

bool DatasetStore::rows_seen() const {
    std::lock_guard lock(mutex_);
    return state_.dataflag;
}

bool DatasetStore::process_data(std::string_view line) {
    std::lock_guard lock(mutex_);
    // The qualifier is needed: the plain name would find this member, which takes no state.
    return nivaro::process_data(state_, line);
}

bool DatasetStore::feed_line(std::string_view piece, ReplayStats* stats,
                             const std::function<bool()>& still_wanted) {
    std::lock_guard lock(mutex_);
    // Asked once the lock is held, since the answer may change while waiting for it.
    if (still_wanted && !still_wanted()) return false;
    return nivaro::feed_line(state_, piece, stats);
}

bool DatasetStore::feed_silence(ReplayStats* stats, const std::function<bool()>& still_wanted) {
    std::lock_guard lock(mutex_);
    if (still_wanted && !still_wanted()) return false;
    return nivaro::feed_silence(state_, stats);
}

DroppedDataset DatasetStore::feed_outage(const std::function<bool()>& still_wanted) {
    std::lock_guard lock(mutex_);
    if (still_wanted && !still_wanted()) return {};
    return nivaro::feed_outage(state_);
}

std::size_t DatasetStore::cut_dataset_in_progress() {
    std::lock_guard lock(mutex_);
    return nivaro::cut_dataset_in_progress(state_);
}

DownloadState DatasetStore::replace(DownloadState&& state) {
    // Moved in before locking, so the lock covers just the swap; afterwards `old` holds the
    // previous state.
    DownloadState old = std::move(state);
    {
        std::lock_guard lock(mutex_);
        std::swap(state_, old);
    }
    return old;  // freed by the caller, outside the lock: a large download takes a while
}

ReplayStats DatasetStore::replay_capture(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    return nivaro::replay_capture(state_, bytes);
}

bool DatasetStore::apply_edit(std::size_t index, const UserEdit& edit) {
    std::lock_guard lock(mutex_);
    // Checked under the same lock as the edit, so a clear() cannot remove the entry in between.
    if (index >= state_.header.size()) return false;
    nivaro::apply_edit(state_.header[index], edit);
    return true;
}

void DatasetStore::clear() {
    std::lock_guard lock(mutex_);
    state_.clear();
}

}  // namespace nivaro
