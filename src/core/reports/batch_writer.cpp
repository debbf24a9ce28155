#include "core/reports/batch_writer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/temp_file_write.hpp"

namespace nivaro {

namespace fs = std::filesystem;

BatchWriter::BatchWriter(std::string dir, bool replace, std::size_t max_files)
    : dir_(std::move(dir)), replace_(replace), max_files_(max_files) {
    pending_.reserve(max_files);
}

BatchWriter::~BatchWriter() {
    remove_pending(0);
}

void BatchWriter::remove_pending(std::size_t from) {
    for (std::size_t i = from; i < pending_.size(); ++i) platform::remove_file(pending_[i].temp);
    pending_.resize(std::min(from, pending_.size()));
}

WriteResult BatchWriter::add(const std::string& path, std::string_view content) {
    if (WriteResult checked = check_target(path, replace_); !checked.written()) return checked;
    if (!registration_) registration_.emplace(dir_, max_files_);

    static std::random_device rd;
    TempFile temp;
    // Ctrl-C or SIGTERM from the creation on removes the temporary file.
    if (WriteResult created = create_temp_file(
            dir_, platform::text_of(platform::path_of(path).filename()), [] { return rd(); }, temp,
            [this](const TempFile& f) {
                // More files than announced: none of them is left unregistered.
                return registration_->add(f.name)
                           ? WriteResult{}
                           : WriteResult{WriteOutcome::Failed, "too many files for one batch"};
            });
        !created.written())
        return created;
    // The flush to the disk is commit()'s, once for the whole batch.
    if (WriteResult filled = fill_temp_file(temp, content, false); !filled.written()) return filled;
    pending_.push_back({std::move(temp.path), path});
    return {};
}

WriteResult BatchWriter::commit(const std::function<void(const std::string&)>& renamed) {
    if (pending_.empty()) return {};
    std::vector<std::string> temps;
    temps.reserve(pending_.size());
    for (const Pending& p : pending_) temps.push_back(p.temp);
    // The bytes reach the disk before any name points at them.
    if (const int error_number = sync_files(dir_, temps); error_number != 0) {
        remove_pending(0);
        return write_failure(error_number);
    }
    WriteResult result;
    std::size_t done = 0;
    for (; done < pending_.size(); ++done) {
        const Pending& p = pending_[done];
        // A file made read-only since it was checked is not replaced either.
        if (replace_ && is_read_only_file(p.path)) {
            result = {WriteOutcome::PermissionRefused, platform::error_text(EACCES)};
            break;
        }
        if (const int error_number = move_into_place(p.temp, p.path, replace_); error_number != 0) {
            result = error_number == EEXIST
                         ? WriteResult{WriteOutcome::Exists, platform::error_text(EEXIST)}
                         : write_failure(error_number);
            break;
        }
        renamed(p.path);
    }
    if (done < pending_.size()) remove_pending(done);
    pending_.clear();
    sync_directory(dir_);
    return result;
}

}  // namespace nivaro
