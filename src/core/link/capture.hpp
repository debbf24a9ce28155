// Received bytes as the serial link hands them to the parser, and captured downloads (the raw
// bytes the link received) replayed through it.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/link/stream_parser.hpp"

namespace nivaro {

struct ReplayStats {
    std::size_t lines = 0;    // pieces handed to the parser
    std::size_t dropped = 0;  // pieces that were not valid UTF-8
    std::size_t closed = 0;   // datasets closed
};

// Handles one received piece: drops it when it is not valid UTF-8. Returns true when a
// dataset closed.
bool feed_line(DownloadState& state, std::string_view piece, ReplayStats* stats = nullptr);

// What the link does after half a second of silence. Returns true when a dataset closed.
bool feed_silence(DownloadState& state, ReplayStats* stats = nullptr);

// Cuts `bytes` after every line feed (a last piece without one is a line too), drops pieces
// that are not valid UTF-8 and hands the others to process_data. At the end, when rows were
// seen since the last close, "DataSet:99" closes the last dataset as silence on the link does.
ReplayStats replay_capture(DownloadState& state, std::string_view bytes);

inline constexpr std::string_view kSilenceLine = "DataSet:99";

}  // namespace nivaro
