// What the link did, kept beside a saved download in a small journal ("NAME.txt.events"), so
// the saved file holds exactly the received bytes and no instrument byte can pass for an event.
// Each event names the number of received bytes before it:
//
//   nivaro-link-events 1
//   silence 48213      the silence after the last whole line closed the last dataset
//   outage 90112       the link failed (a piece of a line before it was lost)
//   end 120034         the connection ended as asked, with no dataset in progress
//   cut 120034         the connection ended as asked (Disconnect, Quit, Ctrl-C) while a dataset
//                      was arriving: that dataset is incomplete, not a result
//
// "end" and "cut" come last and name the received bytes the datasets were made of; bytes saved
// after them arrived while the link was closing and belong to no dataset. A journal with neither
// belongs to a connection that did not end as asked (a crash, a kill, a full disk): its dataset
// in progress is not a result either. Journals written before "cut" existed hold "end" also
// after a dataset in progress; that dataset is read as closed there, as it always was.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

enum class LinkEvent { Outage, SilenceClose, End, Cut };

struct JournalEntry {
    LinkEvent event;
    std::uint64_t at;  // received bytes before the event
};

inline constexpr std::string_view kJournalFirstLine = "nivaro-link-events 1\n";

// The journal of the saved download at `capture_path`.
std::string journal_path(const std::string& capture_path);

// One journal line, with its line feed.
std::string journal_line(LinkEvent event, std::uint64_t at);

// The events of a journal's text. A line torn by a crash (no line feed) and unknown lines are
// left out; so is everything when the first line is not kJournalFirstLine (nullopt).
std::optional<std::vector<JournalEntry>> parse_journal(std::string_view text);

// The journal beside `capture_path`: nullopt when there is none (a capture saved before
// journals, or one written by another program) or it is not one.
std::optional<std::vector<JournalEntry>> read_journal(const std::string& capture_path);

}  // namespace nivaro
