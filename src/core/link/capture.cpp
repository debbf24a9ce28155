#include "core/link/capture.hpp"

#include "core/link/stream_parser.hpp"
#include "core/link/utf8.hpp"

namespace nivaro {

bool feed_line(DatasetStore& store, std::string_view piece, ReplayStats* stats) {
    if (!is_valid_utf8(piece)) {
        if (stats) ++stats->dropped;
        return false;
    }
    if (stats) ++stats->lines;
    bool closed = process_data(store, piece);
    if (closed && stats) ++stats->closed;
    return closed;
}

bool feed_silence(DatasetStore& store, ReplayStats* stats) {
    if (store.dataflag != 1) return false;
    bool closed = process_data(store, kSilenceLine);
    if (closed && stats) ++stats->closed;
    return closed;
}

ReplayStats replay_capture(DatasetStore& store, std::string_view bytes) {
    ReplayStats stats;
    std::lock_guard<std::mutex> lock(store.mutex);
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        std::size_t end = lf == std::string_view::npos ? bytes.size() : lf + 1;
        feed_line(store, bytes.substr(start, end - start), &stats);
        start = end;
    }
    feed_silence(store, &stats);
    return stats;
}

}  // namespace nivaro
