// Reading a saved download (a capture file and its journal) into a fresh DownloadState, as the
// link received it (DownloadReplay): the one reader of saved downloads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro {

enum class DownloadFileProblem {
    None,
    Unreadable,  // missing, no permission, a read error: see `reason`
    NotAFile,    // a folder, a device, ...
    Empty,
    Binary,     // mostly not text
    NoDataset,  // text, but no dataset with samples in it
    Cancelled,
};

struct DownloadFile {
    DownloadFileProblem problem = DownloadFileProblem::None;
    std::string reason;  // the system's reason when Unreadable; what it is when NotAFile
    DownloadState state;
    ReplayStats stats;
};

// Told the bytes read so far, before the first piece of the file and after each; returning
// false stops the reading with the problem Cancelled.
using ReadProgress = std::function<bool(std::uint64_t bytes_read)>;

// Reads `path`, telling `progress` (when given) how far it got.
DownloadFile read_download_file(const std::string& path, const ReadProgress& progress);
// The same with `done` (when given) following the bytes read and `cancel` (when given and set)
// stopping the reading.
DownloadFile read_download_file(const std::string& path, std::atomic<std::uint64_t>* done = nullptr,
                                const std::atomic<bool>* cancel = nullptr);

// Why a file is not a download, for a message box ("is empty", "is a folder", ...).
std::string download_file_problem_text(const DownloadFile& file);

}  // namespace nivaro
