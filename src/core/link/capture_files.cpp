/*
 * Checks and creates the file that takes a download's raw bytes, and works out default names and
 * places for captures and the library. The check changes nothing on the disk, so it can run before
 * a port is opened; creation runs it again, then removes the old file if asked and makes the new
 * one. Failures come back as text for the user, an empty text meaning success.
 */
#include "core/link/capture_files.hpp"

#include <cerrno>
#include <filesystem>

#include "core/link/file_kind.hpp"
#include "core/platform/file_system.hpp"
#include "core/platform/local_time.hpp"
#include "core/platform/path_text.hpp"
#include "core/platform/user_folders.hpp"
#include "core/reports/file_writer.hpp"

namespace nivaro::link {

namespace fs = std::filesystem;

std::string capture_path_problem(const std::string& path, bool replace) {
    using platform::PathKind;
    int err = 0;
    if (const PathKind kind = platform::path_kind(path, false, err); kind != PathKind::Missing) {
        if (!replace) return "the capture " + path + " exists already (--force replaces it)";
        // --force replaces a file or a symbolic link, never a folder, a device, a FIFO or a
        // socket (as root, /dev/null would be gone).
        std::error_code ec;
        // The link itself is examined, not its target, so a link to a device may be replaced. If
        // the status cannot be read, the type is neither of these two and the path is refused.
        const fs::file_type type = fs::symlink_status(platform::os_path_of(path), ec).type();
        if (type != fs::file_type::regular && type != fs::file_type::symlink)
            return "the capture " + path + " is " + file_kind_text(type) +
                   ", not a file (--force replaces only a file)";
        if (is_read_only_file(path)) return "the capture " + path + " is read-only";
    }
    const fs::path p = platform::path_of(path);
    // A bare name such as "run.txt" has no parent, so the current folder is checked.
    const std::string dir =
        p.has_parent_path() ? platform::text_of(p.parent_path()) : std::string(".");
    const PathKind dir_kind = platform::path_kind(dir, true, err);
    if (dir_kind == PathKind::Missing)
        return "cannot save the capture in " + dir + ": " + platform::error_text(err);
    if (dir_kind != PathKind::Folder) return "cannot save the capture in " + dir + ": not a folder";
    if (const int denied = platform::folder_write_error(dir); denied != 0)
        return "cannot save the capture in " + dir + ": " + platform::error_text(denied);
    return {};
}

NewCaptureFile create_capture_file(const std::string& path, bool replace) {
    if (std::string why = capture_path_problem(path, replace); !why.empty()) return {-1, why};
    // ENOENT is no failure here: with nothing to replace, the path is already free.
    if (replace) {
        // The old file (or link) goes only now that the port is open and bytes may come.
        if (const int err = platform::remove_file(path); err != 0 && err != ENOENT)
            return {-1, "cannot replace the capture " + path + ": " + platform::error_text(err)};
    }
    int err = 0;
    const int fd = platform::create_new_file(path, err);
    if (fd < 0) {
        // The path was free at the check, so something else created it since; it is reported, not
        // overwritten.
        if (err == EEXIST) return {-1, "the capture " + path + " exists already"};
        return {-1, "cannot create the capture " + path + ": " + platform::error_text(err)};
    }
    return {fd, {}};
}

std::string capture_file_name(const std::string& device, std::time_t when) {
    const std::tm local = platform::local_time(when);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // Only a leading "/dev/" is cut: "/dev/serial/by-id/x" ends up as "serial_by-id_x".
    std::string dev = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    std::string safe;
    for (char c : dev) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        // Works byte by byte, so a two-byte UTF-8 character becomes two underscores.
        safe += keep ? c : '_';
        if (safe.size() == 80) break;
    }
    // A device of "/dev/" alone leaves nothing, and ".." leaves only dots; both become "port".
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) safe = "port";
    return std::string(stamp) + "_" + safe + ".txt";
}

std::string program_data_folder() {
    return platform::user_data_folder();
}

std::string saved_downloads_folder() {
    return platform::text_of(platform::path_of(program_data_folder()) / "downloads");
}

// queue_file_of derives the write queue's name from this path, so renaming the library also moves
// its queue.
std::string library_file() {
    return platform::text_of(platform::path_of(program_data_folder()) / "library.sqlite3");
}

}  // namespace nivaro::link
