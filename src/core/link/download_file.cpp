/*
 * Replays a saved download into a DownloadState and puts the reason into words when that fails.
 * The overloads meet in replay_stream, which reads pieces of 1 MiB, checks the limit, feeds
 * DownloadReplay, lets HandOver pass on closed datasets and then asks the progress callback. The
 * path versions get there through read_file, which checks the file's kind and size and loads the
 * journal. read_download_file judges the result as well: one without samples becomes a problem and
 * its state is cleared.
 */
#include "core/link/download_file.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <optional>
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

// Whole multiples of 1 MiB are shown as such: 1 << 30 gives "1024 MiB", while 1000000 gives
// "1000000 bytes".
std::string size_text(std::uint64_t bytes) {
    return bytes % (std::uint64_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                                 : std::to_string(bytes) + " bytes";
}

// Starts from a new DownloadFile, so whatever was replayed before the refusal is dropped and the
// state is empty.
DownloadFile refused(DownloadFileProblem problem, std::string reason) {
    DownloadFile f;
    f.problem = problem;
    f.reason = std::move(reason);
    return f;
}

// Hands the datasets closed since the last call to `sink`, leaving empty places. The last
// header stays: an outage or a cut puts the parser back to it.
class HandOver {
  public:
    // Keeps a reference, so the sink must outlive this object.
    explicit HandOver(const ClosedDatasetSink& sink) : sink_(sink) {}
    void operator()(DownloadState& state) {
        if (!sink_) return;
        // handed_ persists between calls, so a dataset is handed over once. The places stay in the
        // vectors, because their positions are the numbers given to the sink.
        for (; handed_ < state.size(); ++handed_) {
            Dataset d{state.header[handed_], std::move(state.dataset[handed_]),
                      state.flaws[handed_]};
            state.dataset[handed_] = Rows();
            std::string().swap(state.listdataset[handed_]);
            sink_(handed_, std::move(d));
        }
        // Runs one place behind the end: with 3 datasets, headers 0 and 1 are emptied and 2 stays
        // until a fourth arrives. Adding 1 on the left, not subtracting on the right, avoids
        // wrapping round when size() is 0.
        for (; emptied_ + 1 < state.size(); ++emptied_) Header().swap(state.header[emptied_]);
    }

  private:
    const ClosedDatasetSink& sink_;
    std::size_t handed_ = 0;
    std::size_t emptied_ = 0;
};

// Replays all of `in`, following `journal`, in pieces: the bytes are never all in memory.
DownloadFile replay_stream(std::istream& in, std::optional<std::vector<JournalEntry>> journal,
                           const ReadProgress& progress, std::uint64_t max_bytes,
                           const ClosedDatasetSink& sink = {}) {
    DownloadFile f;
    HandOver hand_over(sink);
    DownloadReplay replay(f.state, std::move(journal));
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t total = 0;
    bool go_on = !progress || progress(0);
    // A short last read sets the stream's fail bit but still delivers gcount() bytes, so the piece
    // is replayed before this condition ends the loop.
    while (in) {
        if (!go_on) return refused(DownloadFileProblem::Cancelled, {});
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const std::size_t got = static_cast<std::size_t>(in.gcount());
        if (got == 0) break;
        total += got;
        // Counted here too, because a stream has no size to ask for beforehand and a file can grow
        // after read_file checked it. Exactly max_bytes is accepted.
        if (total > max_bytes) return refused(DownloadFileProblem::TooLarge, size_text(max_bytes));
        replay.add(std::string_view(chunk.data(), got));
        hand_over(f.state);
        go_on = !progress || progress(total);
    }
    // Reaching the end sets eof and fail but not bad, so this catches real read errors only.
    if (in.bad()) return refused(DownloadFileProblem::Unreadable, std::strerror(errno));
    replay.finish();
    // Passes on what finish() may have closed, which the calls inside the loop could not see.
    hand_over(f.state);
    f.stats = replay.stats();
    f.bytes_read = total;
    return f;
}

}  // namespace

namespace {

DownloadFile read_file(const std::string& path, const ReadProgress& progress,
                       std::uint64_t max_bytes, const ClosedDatasetSink& sink) {
    std::error_code ec;
    const fs::file_status st = fs::status(platform::os_path_of(path), ec);
    // A missing file may be reported through the type without an error code, so ENOENT supplies
    // the text then.
    if (ec || st.type() == fs::file_type::not_found)
        return refused(DownloadFileProblem::Unreadable, ec ? ec.message() : std::strerror(ENOENT));
    if (!fs::is_regular_file(st))
        return refused(DownloadFileProblem::NotAFile, file_kind_text(st.type()));
    // A failed file_size returns the largest value, so ec is tested first; without a size, the
    // count in replay_stream still applies the limit.
    if (const std::uintmax_t size = fs::file_size(platform::os_path_of(path), ec);
        !ec && size > max_bytes)
        return refused(DownloadFileProblem::TooLarge, size_text(max_bytes));
    std::ifstream in(platform::os_path_of(path), std::ios::binary);
    if (!in) return refused(DownloadFileProblem::Unreadable, std::strerror(errno));
    // Lines are cut as the link cuts them, and the journal beside the file (when there is
    // one) says what the link did between them.
    Journal journal = read_journal(path);
    DownloadFile f = replay_stream(in, std::move(journal.entries), progress, max_bytes, sink);
    f.journal_problem = std::move(journal.problem);
    return f;
}

}  // namespace

DownloadFile read_saved_download(const std::string& path, const ReadProgress& progress,
                                 std::uint64_t max_bytes) {
    // With the empty sink HandOver does nothing, and the datasets stay in the state.
    return read_file(path, progress, max_bytes, {});
}

DownloadFile read_saved_download(const std::string& path, const ClosedDatasetSink& sink,
                                 std::uint64_t max_bytes) {
    return read_file(path, {}, max_bytes, sink);
}

DownloadFile read_saved_download(std::istream& in, const ReadProgress& progress,
                                 std::uint64_t max_bytes) {
    // A stream has no path beside which a journal could lie, hence nullopt.
    return replay_stream(in, std::nullopt, progress, max_bytes);
}

DownloadFile read_download_file(const std::string& path, const ReadProgress& progress) {
    DownloadFile f = read_saved_download(path, progress);
    // Tested first, since a file of zero bytes has no samples either and would otherwise be called
    // NoDataset.
    if (f.problem == DownloadFileProblem::None && f.bytes_read == 0)
        f.problem = DownloadFileProblem::Empty;
    else if (f.problem == DownloadFileProblem::None && !has_samples(f.state))
        f.problem = f.stats.dropped > f.stats.lines ? DownloadFileProblem::Binary
                                                    : DownloadFileProblem::NoDataset;
    // Only the state is cleared: the stats stay, and download_file_problem_text reads cut_dataset
    // from them.
    if (f.problem != DownloadFileProblem::None) f.state.clear();
    return f;
}

DownloadFile read_download_file(const std::string& path, std::atomic<std::uint64_t>* done,
                                const std::atomic<bool>* cancel) {
    // Both pointers may be null, and must stay valid until the call returns. The cancel flag is
    // looked at once per piece, not per line.
    return read_download_file(path, [done, cancel](std::uint64_t bytes_read) {
        if (done) done->store(bytes_read);
        return !(cancel && cancel->load());
    });
}

std::string download_file_problem_text(const DownloadFile& file) {
    // The texts are predicates to follow a file's name, such as "is a folder", and None gives an
    // empty text.
    switch (file.problem) {
        case DownloadFileProblem::None:
            return {};
        case DownloadFileProblem::Unreadable:
            return file.reason.empty() ? "cannot be read" : "cannot be read: " + file.reason;
        case DownloadFileProblem::NotAFile:
            return file.reason.empty() ? "is not a file" : "is " + file.reason;
        case DownloadFileProblem::TooLarge:
            return "is larger than " + file.reason;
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
