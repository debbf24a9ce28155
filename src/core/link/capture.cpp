#include "core/link/capture.hpp"

#include <algorithm>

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
    if (!state.dataflag) return false;
    const bool closed = process_data(state, kSilenceLine);
    if (closed && stats) ++stats->closed;
    return closed;
}

std::size_t cut_dataset_in_progress(DownloadState& state) {
    const std::size_t position = state.size() + 1;
    return drop_dataset_in_progress(state).dropped ? position : 0;
}

DownloadReplay::DownloadReplay(DownloadState& state,
                               std::optional<std::vector<JournalEntry>> journal)
    : state_(state), journal_(std::move(journal)) {
    // In byte order: an event the link told while it was closing comes after its end.
    if (journal_)
        std::stable_sort(journal_->begin(), journal_->end(),
                         [](const JournalEntry& a, const JournalEntry& b) { return a.at < b.at; });
}

void DownloadReplay::feed(std::string_view bytes) {
    offset_ += bytes.size();
    lines_.add(bytes, [this](std::string_view line) {
        if (!journal_ && is_outage_line(line))
            feed_outage(state_, &stats_);
        else
            feed_line(state_, line, &stats_);
    });
}

// The events recorded at or before the bytes replayed so far.
void DownloadReplay::apply_due() {
    if (!journal_) return;
    for (; !ending_ && next_event_ < journal_->size() && (*journal_)[next_event_].at <= offset_;
         ++next_event_) {
        switch (const LinkEvent e = (*journal_)[next_event_].event) {
            case LinkEvent::Outage:
                lines_.discard();  // the rest of that line was lost with the link
                feed_outage(state_, &stats_);
                break;
            case LinkEvent::SilenceClose:
                feed_silence(state_, &stats_);
                break;
            case LinkEvent::End:
                ending_ = e;
                break;
            case LinkEvent::Cut:
                ending_ = e;
                lines_.discard();
                stats_.cut_dataset = cut_dataset_in_progress(state_);
                break;
        }
    }
}

void DownloadReplay::add(std::string_view bytes) {
    while (!bytes.empty()) {
        apply_due();
        if (ending_) return;  // the connection had ended: these bytes made no dataset
        std::size_t take = bytes.size();
        if (journal_ && next_event_ < journal_->size())
            take = static_cast<std::size_t>(
                std::min<std::uint64_t>(take, (*journal_)[next_event_].at - offset_));
        feed(bytes.substr(0, take));
        bytes.remove_prefix(take);
    }
    apply_due();
}

void DownloadReplay::finish() {
    apply_due();
    if (!journal_) {
        // As before journals: the unfinished last line counts, and the end is silence.
        static const std::string_view kLineFeed = "\n";
        if (lines_.pending()) feed(kLineFeed);
        feed_silence(state_, &stats_);
        return;
    }
    // A line never finished is not a line.
    lines_.discard();
    if (ending_ == LinkEvent::Cut) return;
    if (ending_ == LinkEvent::End) {
        // Nothing was in progress at an "end" of this program; in a journal written before
        // "cut" existed, the dataset in progress ends as the silence would have ended it.
        feed_silence(state_, &stats_);
        return;
    }
    stats_.cut_dataset = cut_dataset_in_progress(state_);
}

ReplayStats replay_capture(DownloadState& state, std::string_view bytes,
                           std::optional<std::vector<JournalEntry>> journal) {
    DownloadReplay replay(state, std::move(journal));
    replay.add(bytes);
    replay.finish();
    return replay.stats();
}

std::string cut_notice(const ReplayStats& stats) {
    return cut_notice(stats.cut_dataset);
}

std::string cut_notice(std::size_t cut_dataset) {
    if (cut_dataset == 0) return {};
    return "the download was cut: dataset " + std::to_string(cut_dataset) + " incomplete, not kept";
}

}  // namespace nivaro
