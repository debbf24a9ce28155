#include "core/link/capture.hpp"

#include "core/link/utf8.hpp"

namespace nivaro {

bool is_outage_line(std::string_view piece) {
    while (!piece.empty() && (piece.back() == '\n' || piece.back() == '\r')) piece.remove_suffix(1);
    return piece == kOutageLine;
}

DroppedDataset feed_outage(DownloadState& state, ReplayStats* stats) {
    const DroppedDataset d = drop_dataset_in_progress(state);
    if (stats) {
        ++stats->outages;
        if (d.dropped) {
            ++stats->datasets_dropped;
            stats->rows_dropped += d.rows;
        }
    }
    return d;
}

bool feed_line(DownloadState& state, std::string_view piece, ReplayStats* stats) {
    if (is_outage_line(piece)) {
        feed_outage(state, stats);
        return false;
    }
    if (!is_valid_utf8(piece)) {
        if (stats) ++stats->dropped;
        return false;
    }
    if (stats) ++stats->lines;
    const bool closed = process_data(state, piece);
    if (closed && stats) ++stats->closed;
    return closed;
}

bool feed_silence(DownloadState& state, ReplayStats* stats) {
    if (state.dataflag != 1) return false;
    const bool closed = process_data(state, kSilenceLine);
    if (closed && stats) ++stats->closed;
    return closed;
}

ReplayStats replay_capture(DownloadState& state, std::string_view bytes) {
    ReplayStats stats;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t lf = bytes.find('\n', start);
        const std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        feed_line(state, bytes.substr(start, end - start), &stats);
        start = end;
    }
    feed_silence(state, &stats);
    return stats;
}

}  // namespace nivaro
