// Download bytes made from datasets, for tests that need a store holding particular datasets.
#pragma once

#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"

namespace nivaro::test {

// The bytes of a download that gives `datasets` back when replayed: each dataset's header
// lines, its rows and a delimiter line. A key one dataset lacks is carried over from the one
// before, as the instrument's stream does.
inline std::string capture_of(const std::vector<Dataset>& datasets) {
    std::string bytes;
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        for (const auto& [k, v] : datasets[i].header) bytes += k + ":" + v + "\r\n";
        for (const Row& row : datasets[i].rows) {
            for (std::size_t f = 0; f < row.size(); ++f) {
                if (f) bytes += ",";
                bytes += row[f];
            }
            bytes += ";\r\n";
        }
        bytes += "DataSet:" + std::to_string(i + 2) + "\r\n";
    }
    return bytes;
}

// Puts `datasets` into an empty store, as a download of them would.
inline void fill_store(DatasetStore& store, const std::vector<Dataset>& datasets) {
    store.replay_capture(capture_of(datasets));
}

}  // namespace nivaro::test
