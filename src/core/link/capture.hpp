// Received bytes as the serial link hands them to the parser, and captured downloads (the raw
// bytes the link received) replayed through it.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/link/stream_parser.hpp"

namespace nivaro {

struct ReplayStats {
    std::size_t lines = 0;             // pieces handed to the parser
    std::size_t dropped = 0;           // pieces that were not valid UTF-8
    std::size_t closed = 0;            // datasets closed
    std::size_t outages = 0;           // link outages marked in the capture
    std::size_t datasets_dropped = 0;  // datasets in progress dropped at those outages
    std::size_t rows_dropped = 0;      // their sample rows
};

// The line a capture holds where the link failed (a device vanished or a cable was pulled).
// Replaying it does what the link did at that moment: the dataset in progress is dropped and
// lines are ignored up to the next delimiter line. No instrument line looks like it, and a
// reader that does not know it ignores it (a line without ':' or ';').
inline constexpr std::string_view kOutageLine = "-- link interrupted --";

// Handles one received piece: drops it when it is not valid UTF-8, and handles the outage
// line as drop_dataset_in_progress. Returns true when a dataset closed.
bool feed_line(DownloadState& state, std::string_view piece, ReplayStats* stats = nullptr);

// The link failed: drop_dataset_in_progress, counted in `stats`.
DroppedDataset feed_outage(DownloadState& state, ReplayStats* stats = nullptr);

// True when `piece` (line ends aside) is the outage line.
bool is_outage_line(std::string_view piece);

// What the link does after half a second of silence. Returns true when a dataset closed.
bool feed_silence(DownloadState& state, ReplayStats* stats = nullptr);

// Cuts `bytes` after every line feed (a last piece without one is a line too), drops pieces
// that are not valid UTF-8 and hands the others to process_data. At the end, when rows were
// seen since the last close, "DataSet:99" closes the last dataset as silence on the link does.
ReplayStats replay_capture(DownloadState& state, std::string_view bytes);

inline constexpr std::string_view kSilenceLine = "DataSet:99";

}  // namespace nivaro
