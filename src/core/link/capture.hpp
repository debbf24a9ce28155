// Replays a captured download (the raw bytes the serial link received) through the parser.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/link/dataset_store.hpp"

namespace nivaro {

struct ReplayStats {
    std::size_t lines = 0;         // pieces handed to the parser
    std::size_t dropped = 0;       // pieces that were not valid UTF-8
    std::size_t closed = 0;        // datasets closed
};

// Cuts `bytes` after every line feed (a last piece without one is a line too), drops pieces
// that are not valid UTF-8 and hands the others to process_data. At the end, when rows were
// seen since the last close, "DataSet:99" closes the last dataset as silence on the link does.
ReplayStats replay_capture(DatasetStore& store, std::string_view bytes);

// Handles one received piece: drops it when it is not valid UTF-8. Returns true when a
// dataset closed. The caller holds store.mutex.
bool feed_line(DatasetStore& store, std::string_view piece, ReplayStats* stats = nullptr);

// What the link does after half a second of silence. Returns true when a dataset closed.
bool feed_silence(DatasetStore& store, ReplayStats* stats = nullptr);

inline constexpr std::string_view kSilenceLine = "DataSet:99";

}  // namespace nivaro
