/*
 * Writes and reads the text journal that lies beside a capture. journal_line and parse_journal are
 * opposites built on the same four event names, so a name changed in one place changes in both.
 * read_journal finds the file through journal_path, refuses what is not a regular file of modest
 * size, and leaves the text to parse_journal. An absent journal is no problem; one that cannot be
 * used yields a problem text, which journal_problem_note turns into a full message.
 */
#include "core/link/link_journal.hpp"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/link/file_kind.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro {

namespace {

constexpr std::string_view kOutage = "outage";
constexpr std::string_view kSilence = "silence";
constexpr std::string_view kEnd = "end";
constexpr std::string_view kCut = "cut";

std::string_view name_of(LinkEvent e) {
    switch (e) {
        case LinkEvent::Outage:
            return kOutage;
        case LinkEvent::SilenceClose:
            return kSilence;
        case LinkEvent::End:
            return kEnd;
        case LinkEvent::Cut:
            return kCut;
    }
    return {};
}

}  // namespace

// Appended to the whole name, extension included: "run.txt" gives "run.txt.events".
std::string journal_path(const std::string& capture_path) {
    return capture_path + ".events";
}

std::string journal_line(LinkEvent event, std::uint64_t at) {
    // The largest 64-bit number has 20 digits, so to_chars cannot run out of room and its error
    // code needs no check. It writes no terminating zero, hence the append up to r.ptr.
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, at);
    std::string line(name_of(event));
    line += ' ';
    line.append(digits, r.ptr);
    line += '\n';
    return line;
}

std::optional<std::vector<JournalEntry>> parse_journal(std::string_view text) {
    // The constant includes the line feed, so a first line that goes on after the 1, such as
    // "nivaro-link-events 12", does not match. A shorter text compares unequal too.
    if (text.substr(0, kJournalFirstLine.size()) != kJournalFirstLine) return std::nullopt;
    text.remove_prefix(kJournalFirstLine.size());
    std::vector<JournalEntry> entries;
    // The step in the loop header also runs on `continue`, so a skipped line is still consumed.
    // Text after the last line feed is not looked at.
    for (std::size_t lf; (lf = text.find('\n')) != std::string_view::npos;
         text.remove_prefix(lf + 1)) {
        const std::string_view line = text.substr(0, lf);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos) continue;
        const std::string_view name = line.substr(0, space);
        const std::string_view number = line.substr(space + 1);
        std::uint64_t at = 0;
        const auto r = std::from_chars(number.data(), number.data() + number.size(), at);
        // The number must fill the rest of the line: "silence 48213" is taken, while "silence
        // 48213x", a trailing carriage return, a minus sign or a value beyond 64 bits drops the
        // line.
        if (r.ec != std::errc{} || r.ptr != number.data() + number.size()) continue;
        if (name == kOutage)
            entries.push_back({LinkEvent::Outage, at});
        else if (name == kSilence)
            entries.push_back({LinkEvent::SilenceClose, at});
        else if (name == kEnd)
            entries.push_back({LinkEvent::End, at});
        else if (name == kCut)
            entries.push_back({LinkEvent::Cut, at});
    }
    // Entries keep the order of the text; their positions are not compared with one another.
    return entries;
}

Journal read_journal(const std::string& capture_path) {
    namespace fs = std::filesystem;
    const fs::path path = platform::os_path_of(journal_path(capture_path));
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    // Tested before ec, because a missing file may set ec as well, and having no journal is not a
    // problem to report.
    if (st.type() == fs::file_type::not_found) return {};
    if (ec) return {std::nullopt, "cannot be read: " + ec.message()};
    // Opening a FIFO waits for a writer; a device may never end: neither is a journal.
    if (!fs::is_regular_file(st)) return {std::nullopt, "is " + file_kind_text(st.type())};
    // A journal holds a line per event: a few kilobytes at most; more is not one of ours.
    constexpr std::uintmax_t kMaxJournalBytes = std::uintmax_t{16} << 20;
    // The left side runs first and sets ec, so a failed size query is not mistaken for a huge
    // file.
    if (fs::file_size(path, ec) > kMaxJournalBytes && !ec)
        return {std::nullopt, "is larger than 16 MiB"};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
    std::string text;
    char chunk[65536];
    // The last read usually comes up short and fails, yet gcount() still counts its bytes; the
    // next one gives 0 and ends the loop.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
        // Checked again while reading, as the file may have grown since its size was taken.
        if (text.size() > kMaxJournalBytes) return {std::nullopt, "is larger than 16 MiB"};
    }
    if (in.bad()) return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
    std::optional<std::vector<JournalEntry>> entries = parse_journal(text);
    if (!entries) return {std::nullopt, "is not a journal (its first line)"};
    return {std::move(entries), {}};
}

// For example "the journal run.txt.events is a folder: read without it"; no problem gives an empty
// note.
std::string journal_problem_note(const std::string& shown_journal_path,
                                 const std::string& problem) {
    if (problem.empty()) return {};
    return "the journal " + shown_journal_path + " " + problem + ": read without it";
}

}  // namespace nivaro
