// The datasets of one connection and the parser's accumulation state.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

struct DatasetStore {
    // All members below are guarded by `mutex` (the store lock).
    std::vector<Header> header;            // one header per closed dataset, download order
    std::vector<Rows> dataset;             // row lists, parallel to `header`
    std::vector<std::string> listdataset;  // chooser labels
    Header header_current;                 // carried over from one dataset to the next
    Rows dataset_current;                  // rows accepted since the last close
    int dataflag = 0;                      // 1 once a sample line arrived since the last close

    mutable std::mutex mutex;

    DatasetStore() : listdataset{" "} {}

    std::size_t size() const { return header.size(); }
    // Everything a Disconnect forgets: store, accumulation state, parser state.
    void clear();
};

// "<position from 1> - <Time start>" (an absent "Time start" reads as empty).
std::string dataset_label(std::size_t position, const Header& h);

}  // namespace nivaro
