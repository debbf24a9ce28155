#include "core/link/capture_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "core/link/file_kind.hpp"
#include "core/reports/file_writer.hpp"

namespace nivaro::link {

namespace fs = std::filesystem;

std::string capture_path_problem(const std::string& path, bool replace) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
        if (!replace) return "the capture " + path + " exists already (--force replaces it)";
        // --force replaces a file or a symbolic link, never a folder, a device, a FIFO or a
        // socket (as root, /dev/null would be gone).
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(path, ec).type();
        if (type != fs::file_type::regular && type != fs::file_type::symlink)
            return "the capture " + path + " is " + file_kind_text(type) +
                   ", not a file (--force replaces only a file)";
        if (is_read_only_file(path)) return "the capture " + path + " is read-only";
    }
    const fs::path p(path);
    const fs::path dir = p.has_parent_path() ? p.parent_path() : fs::path(".");
    if (::stat(dir.c_str(), &st) != 0)
        return "cannot save the capture in " + dir.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode))
        return "cannot save the capture in " + dir.string() + ": not a folder";
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return "cannot save the capture in " + dir.string() + ": " + std::strerror(errno);
    return {};
}

NewCaptureFile create_capture_file(const std::string& path, bool replace) {
    if (std::string why = capture_path_problem(path, replace); !why.empty()) return {-1, why};
    if (replace) {
        // The old file (or link) goes only now that the port is open and bytes may come.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return {-1, "cannot replace the capture " + path + ": " + std::strerror(errno)};
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) return {-1, "the capture " + path + " exists already"};
        return {-1, "cannot create the capture " + path + ": " + std::strerror(errno)};
    }
    return {fd, {}};
}

std::string capture_file_name(const std::string& device, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    std::string dev = device.rfind("/dev/", 0) == 0 ? device.substr(5) : device;
    std::string safe;
    for (char c : dev) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                          (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        safe += keep ? c : '_';
        if (safe.size() == 80) break;
    }
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos) safe = "port";
    return std::string(stamp) + "_" + safe + ".txt";
}

std::string saved_downloads_folder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    fs::path base;
    if (data && *data == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home && *home ? home : "/tmp") / ".local" / "share";
    }
    return (base / "nivaro-downloader" / "downloads").string();
}

}  // namespace nivaro::link
