// Received bytes as the serial link hands them to the parser, and saved downloads (the raw
// bytes the link received, with the journal of what the link did) replayed through it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/link/line_assembler.hpp"
#include "core/link/link_journal.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro {

struct ReplayStats {
    std::size_t lines = 0;             // lines handed to the parser
    std::size_t dropped = 0;           // lines that were not valid UTF-8
    std::size_t closed = 0;            // datasets closed
    std::size_t outages = 0;           // link outages
    std::size_t datasets_dropped = 0;  // datasets in progress dropped at those outages
    std::size_t rows_dropped = 0;      // their sample rows
    // The connection was cut with a dataset in progress (ended by the user, or not as asked:
    // a crash, a kill, a full disk): that dataset, numbered from 1, was dropped (0: none).
    std::size_t cut_dataset = 0;
};

// The line a capture saved before journals holds where the link failed. Only such a capture
// (one without a journal) is read with it; the link itself never takes a received line for it.
inline constexpr std::string_view kOutageLine = "-- link interrupted --";

// Handles one received line: drops it when it is not valid UTF-8. True when a dataset closed.
bool feed_line(DownloadState& state, std::string_view piece, ReplayStats* stats = nullptr);

// The link failed: drop_dataset_in_progress, counted in `stats`.
DroppedDataset feed_outage(DownloadState& state, ReplayStats* stats = nullptr);

// True when `piece` (line ends aside) is the outage line of an old capture.
bool is_outage_line(std::string_view piece);

// What the link does after the silence that closes the last dataset. True when one closed.
bool feed_silence(DownloadState& state, ReplayStats* stats = nullptr);

// The connection ended while a dataset was arriving (the user ended it, or the program died):
// that dataset is incomplete and dropped, as at an outage. Returns its position from 1, the
// number it would have had (0: none was in progress).
std::size_t cut_dataset_in_progress(DownloadState& state);

// Replays a saved download as the link received it: lines are cut by the same LineAssembler
// as on the link, and the journal's events happen at their byte. Without a journal (a capture
// saved before journals, bytes from elsewhere) the outage line stands for an outage and the
// end of the bytes is the silence that closes the last dataset. With one, the connection ends
// at its "end" or "cut" (later bytes are not replayed); a "cut", or a journal with neither (a
// connection that did not end as asked), drops the dataset in progress (cut_dataset).
class DownloadReplay {
  public:
    DownloadReplay(DownloadState& state, std::optional<std::vector<JournalEntry>> journal);
    void add(std::string_view bytes);  // the next bytes of the saved download
    void finish();                     // the end of the saved bytes
    const ReplayStats& stats() const { return stats_; }

  private:
    void feed(std::string_view bytes);
    void apply_due();

    DownloadState& state_;
    std::optional<std::vector<JournalEntry>> journal_;
    std::size_t next_event_ = 0;
    std::optional<LinkEvent> ending_;  // the "end" or "cut" replayed: later bytes are not
    std::uint64_t offset_ = 0;
    LineAssembler lines_;
    std::string legacy_rest_;  // the unfinished last line of a capture without a journal
    ReplayStats stats_;
};

// A whole saved download at once.
ReplayStats replay_capture(DownloadState& state, std::string_view bytes,
                           std::optional<std::vector<JournalEntry>> journal = std::nullopt);

// "the download was cut: dataset N incomplete, not kept"; empty when nothing was cut.
std::string cut_notice(const ReplayStats& stats);
std::string cut_notice(std::size_t cut_dataset);

inline constexpr std::string_view kSilenceLine = "DataSet:99";

}  // namespace nivaro
