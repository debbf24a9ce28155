/*
 * Handles a single file's temporary copy from the first check to the closed file. check_target
 * comes first, create_temp_file then opens the file and lets the caller's keep register it, and
 * fill_temp_file writes and closes it. Renaming it to the final name is left to the caller.
 */
#include "core/reports/temp_file_write.hpp"

#include <cerrno>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro {

WriteResult check_target(const std::string& path, bool replace) {
    if (is_read_only_file(path))
        return {WriteOutcome::PermissionRefused, platform::error_text(EACCES)};
    if (!replace) {
        int err = 0;
        if (platform::path_kind(path, false, err) != platform::PathKind::Missing)
            return {WriteOutcome::Exists, platform::error_text(EEXIST)};
    }
    return {};
}

WriteResult create_temp_file(const std::string& dir, const std::string& final_name,
                             const std::function<unsigned()>& number, TempFile& file,
                             const std::function<WriteResult(const TempFile&)>& keep) {
    int error_number = 0;
    file.fd = -1;
    // Held until the function returns, so a stop signal cannot fall between creating the file and
    // keep registering it, which would leave it behind.
    const StopSignalsHeld held;
    for (int attempt = 0; attempt < 16 && file.fd < 0; ++attempt) {
        file.name = temp_file_name(final_name, number() % 1000000);
        file.path = platform::text_of(platform::path_of(dir) / platform::path_of(file.name));
        file.fd = platform::create_new_file(file.path, error_number);
        // Only a taken name is worth another number; after any other error a retry is pointless.
        if (file.fd < 0 && error_number != EEXIST) break;
    }
    if (file.fd < 0) return write_failure(error_number);
    WriteResult kept = keep(file);
    if (!kept.written()) {
        platform::close_file(file.fd);
        platform::remove_file(file.path);
        file.fd = -1;
    }
    return kept;
}

// The descriptor is closed on every return, but file.fd keeps its old number, so the caller must
// not close it again.
WriteResult fill_temp_file(const TempFile& file, std::string_view content, bool sync) {
    int error_number = 0;
    if (!write_all(file.fd, content, error_number)) {
        platform::close_file(file.fd);
        platform::remove_file(file.path);
        return write_failure(error_number);
    }
    // The file is closed also when flushing it failed.
    error_number = sync ? platform::sync_file(file.fd) : 0;
    // The first error is the one reported: a close error counts only when flushing succeeded.
    if (const int closed = platform::close_file(file.fd); closed != 0 && error_number == 0)
        error_number = closed;
    if (error_number != 0) {
        platform::remove_file(file.path);
        return write_failure(error_number);
    }
    return {};
}

}  // namespace nivaro
