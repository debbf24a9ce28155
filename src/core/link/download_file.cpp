#include "core/link/download_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/link/file_kind.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro {

namespace fs = std::filesystem;

namespace {

bool has_samples(const DownloadState& state) {
    for (const Rows& rows : state.dataset)
        if (!rows.empty()) return true;
    return false;
}

}  // namespace

DownloadFile read_download_file(const std::string& path, std::atomic<std::uint64_t>* done,
                                const std::atomic<bool>* cancel) {
    return read_download_file(path, [done, cancel](std::uint64_t bytes_read) {
        if (done) done->store(bytes_read);
        return !(cancel && cancel->load());
    });
}

DownloadFile read_download_file(const std::string& path, const ReadProgress& progress) {
    DownloadFile f;
    std::error_code ec;
    const fs::file_status st = fs::status(platform::path_of(path), ec);
    if (ec || st.type() == fs::file_type::not_found) {
        f.problem = DownloadFileProblem::Unreadable;
        f.reason = ec ? ec.message() : std::strerror(ENOENT);
        return f;
    }
    if (!fs::is_regular_file(st)) {
        f.problem = DownloadFileProblem::NotAFile;
        f.reason = file_kind_text(st.type());
        return f;
    }
    std::ifstream in(platform::path_of(path), std::ios::binary);
    if (!in) {
        f.problem = DownloadFileProblem::Unreadable;
        f.reason = std::strerror(errno);
        return f;
    }

    // Lines are cut as the link cuts them, and the journal beside the file (when there is
    // one) says what the link did between them.
    DownloadReplay replay(f.state, read_journal(path));
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t total = 0;
    bool go_on = !progress || progress(0);
    while (in) {
        if (!go_on) {
            f.problem = DownloadFileProblem::Cancelled;
            f.state.clear();
            return f;
        }
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        total += got;
        replay.add(std::string_view(chunk.data(), got));
        go_on = !progress || progress(total);
    }
    if (in.bad()) {
        f.problem = DownloadFileProblem::Unreadable;
        f.reason = std::strerror(errno);
        f.state.clear();
        return f;
    }
    replay.finish();
    f.stats = replay.stats();

    if (total == 0)
        f.problem = DownloadFileProblem::Empty;
    else if (!has_samples(f.state))
        f.problem = f.stats.dropped > f.stats.lines ? DownloadFileProblem::Binary
                                                    : DownloadFileProblem::NoDataset;
    if (f.problem != DownloadFileProblem::None) f.state.clear();
    return f;
}

std::string download_file_problem_text(const DownloadFile& file) {
    switch (file.problem) {
        case DownloadFileProblem::None:
            return {};
        case DownloadFileProblem::Unreadable:
            return "cannot be read: " + file.reason;
        case DownloadFileProblem::NotAFile:
            return file.reason.empty() ? "is not a file" : "is " + file.reason;
        case DownloadFileProblem::Empty:
            return "is empty";
        case DownloadFileProblem::Binary:
            return "is not a text file";
        case DownloadFileProblem::NoDataset:
            // Its only dataset was cut: said as for any cut dataset.
            if (file.stats.cut_dataset) return "holds no dataset; " + cut_notice(file.stats);
            return "holds no dataset";
        case DownloadFileProblem::Cancelled:
            return "was not read to its end";
    }
    return {};
}

}  // namespace nivaro
