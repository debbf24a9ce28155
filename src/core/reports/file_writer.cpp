/*
 * Writes an export file so that its name appears only once its content is complete: check the
 * target, fill a temporary file in the same folder, flush it, rename it, flush the folder. The
 * thin wrappers around the platform calls serve other writers too, and write_failure sorts errno
 * values into outcomes.
 */
#include "core/reports/file_writer.hpp"

#include <cerrno>
#include <filesystem>
#include <optional>
#include <random>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/temp_file_write.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro {

namespace fs = std::filesystem;

namespace {

bool is_permission_error(int error_number) {
    return error_number == EACCES || error_number == EPERM || error_number == EROFS;
}

}  // namespace

WriteResult write_failure(int error_number) {
    return {
        is_permission_error(error_number) ? WriteOutcome::PermissionRefused : WriteOutcome::Failed,
        platform::error_text(error_number)};
}

int move_into_place(const std::string& from, const std::string& to, bool replace) {
    return platform::rename_file(from, to, replace);
}

bool write_all(int fd, std::string_view bytes, int& err) {
    return platform::write_all(fd, bytes, err);
}

void sync_directory(const std::string& dir) {
    platform::sync_directory(dir);
}

int sync_files(const std::string& dir, const std::vector<std::string>& paths) {
    return platform::sync_files(dir, paths);
}

// A file that exists and may not be written is not replaced, also by a user who could (root).
bool is_read_only_file(const std::string& path) {
    return platform::is_read_only_file(path);
}

WriteResult write_file_atomically(const std::string& path, std::string_view content, bool replace) {
    const fs::path target = platform::path_of(path);
    // A bare name such as "a.csv" has no parent, so "." stands for its folder; the temporary file
    // must share the target's folder for the rename to work.
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (WriteResult checked = check_target(path, replace); !checked.written()) return checked;

    std::random_device rd;
    TempFile tmp;
    // Ctrl-C or SIGTERM from the creation to the rename removes the temporary file.
    std::optional<TempFileRegistration> in_progress;
    if (WriteResult created = create_temp_file(
            platform::text_of(dir), platform::text_of(target.filename()), [&rd] { return rd(); },
            tmp,
            [&](const TempFile& f) {
                // The temporary name is known only once the file is created, so the registration
                // starts here; it lasts until the function returns, after the rename.
                in_progress.emplace(f.path);
                return WriteResult{};
            });
        !created.written())
        return created;
    if (WriteResult filled = fill_temp_file(tmp, content, true); !filled.written()) return filled;
    if (const int error_number = move_into_place(tmp.path, path, replace); error_number != 0) {
        platform::remove_file(tmp.path);
        // Another program may have created the target since check_target, so the rename can still
        // report it as existing.
        if (error_number == EEXIST) return {WriteOutcome::Exists, platform::error_text(EEXIST)};
        return write_failure(error_number);
    }
    sync_directory(platform::text_of(dir));
    return {};
}

std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling one is found; a path whose status cannot
    // be read is left out.
    for (const auto& p : paths)
        if (fs::exists(fs::symlink_status(platform::os_path_of(p), ec))) found.push_back(p);
    return found;
}

std::string ensure_directory(const std::string& dir) {
    std::error_code ec;
    const fs::path folder = platform::os_path_of(dir);
    if (fs::is_directory(folder, ec)) return {};
    fs::create_directories(folder, ec);
    // create_directories resets ec, so an error from the is_directory test is not reported here.
    if (ec) return ec.message();
    return {};
}

}  // namespace nivaro
