// Reading a saved download (a capture file and its journal) into a fresh DownloadState, as the
// link received it (DownloadReplay): the one reader of saved downloads.
#pragma once

#include <atomic>
#include <cstdint>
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

// Reads `path`. `done` (when given) follows the bytes read, for a progress bar; `cancel` (when
// given and set) stops the reading with the problem Cancelled.
DownloadFile read_download_file(const std::string& path, std::atomic<std::uint64_t>* done = nullptr,
                                const std::atomic<bool>* cancel = nullptr);

// Why a file is not a download, for a message box ("is empty", "is a folder", ...).
std::string download_file_problem_text(const DownloadFile& file);

}  // namespace nivaro
