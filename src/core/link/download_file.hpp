// Reading a saved download (a capture file and its journal, or bytes on standard input) into a
// fresh DownloadState, as the link received it (DownloadReplay): the one reader of saved
// downloads, for Open, `nivaro-cli convert` and `nivaro-cli library import`.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro {

// Far beyond a full instrument (99 datasets of 54,000 samples are about 200 MB): more is not a
// download, and endless input (/dev/zero, a stream that never ends) stops here.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{1} << 30;

enum class DownloadFileProblem {
    None,
    Unreadable,  // missing, no permission, a read error: see `reason`
    NotAFile,    // a folder, a device, a FIFO, ...: see `reason`
    TooLarge,    // more than the limit (see `reason`): refused before reading when it is a file
    Empty,
    Binary,     // mostly not text
    NoDataset,  // text, but no dataset with samples in it
    Cancelled,
};

struct DownloadFile {
    DownloadFileProblem problem = DownloadFileProblem::None;
    // The system's reason when Unreadable; what it is when NotAFile ("a folder"); the limit
    // when TooLarge ("1024 MiB").
    std::string reason;
    DownloadState state;
    ReplayStats stats;
    std::uint64_t bytes_read = 0;
    // Why a file at the journal's place was not read (see Journal): the download was read
    // without a journal. Empty when there is none or it was read.
    std::string journal_problem;
};

// Takes each closed dataset as the replay closes it, in download order, numbered from 0.
using ClosedDatasetSink = std::function<void(std::size_t index, Dataset&& dataset)>;

// Told the bytes read so far, before the first piece of the file and after each; returning
// false stops the reading with the problem Cancelled.
using ReadProgress = std::function<bool(std::uint64_t bytes_read)>;

// The bytes of the saved download at `path` and its journal, replayed. Only a regular file is
// read (a FIFO could wait for a writer for ever, a device never end), and none larger than
// `max_bytes`, refused before a byte is read. The problem is one of None, Unreadable,
// NotAFile, TooLarge and Cancelled; with None the state holds whatever the bytes gave (nivaro-cli
// convert exports it as it is). On any other problem the state is empty.
DownloadFile read_saved_download(const std::string& path, const ReadProgress& progress = {},
                                 std::uint64_t max_bytes = kMaxDownloadBytes);
// The same, handing each closed dataset to `sink` as soon as it closes instead of keeping it:
// the state holds empty places for them (its size and its last header stay as the parser
// needs them), so memory does not grow with the download's samples.
DownloadFile read_saved_download(const std::string& path, const ClosedDatasetSink& sink,
                                 std::uint64_t max_bytes = kMaxDownloadBytes);
// The same for bytes on a stream (standard input), without a journal: input past `max_bytes`
// stops with TooLarge.
DownloadFile read_saved_download(std::istream& in, const ReadProgress& progress = {},
                                 std::uint64_t max_bytes = kMaxDownloadBytes);

// A saved download as Open and library import take it: read_saved_download, and a file that
// gives no dataset with samples is not a download (Empty, Binary or NoDataset, state empty).
DownloadFile read_download_file(const std::string& path, const ReadProgress& progress);
// The same with `done` (when given) following the bytes read and `cancel` (when given and set)
// stopping the reading.
DownloadFile read_download_file(const std::string& path, std::atomic<std::uint64_t>* done = nullptr,
                                const std::atomic<bool>* cancel = nullptr);

// Why a file is not a download, for a message box ("is empty", "is a folder", "is larger than
// 1024 MiB", ...).
std::string download_file_problem_text(const DownloadFile& file);

}  // namespace nivaro
