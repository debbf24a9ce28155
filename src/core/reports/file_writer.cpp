#include "core/reports/file_writer.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>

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
        std::strerror(error_number)};
}

int move_into_place(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

bool write_all(int fd, std::string_view bytes, int& err) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void sync_directory(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

int sync_files(const std::string& dir, const std::vector<std::string>& paths) {
#ifdef __linux__
    (void)paths;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int error_number = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error_number;
#else
    (void)dir;
    for (const std::string& path : paths) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return errno;
        const int error_number = ::fdatasync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (error_number != 0) return error_number;
    }
    return 0;
#endif
}

// A file that exists and may not be written is not replaced, also by a user who could (root).
bool is_read_only_file(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

WriteResult write_file_atomically(const std::string& path, std::string_view content, bool replace) {
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    if (is_read_only_file(path)) return {WriteOutcome::PermissionRefused, std::strerror(EACCES)};
    if (!replace) {
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0) return {WriteOutcome::Exists, std::strerror(EEXIST)};
    }

    std::random_device rd;
    std::string tmp;
    int fd = -1;
    // Ctrl-C or SIGTERM from the creation to the rename removes the temporary file.
    std::optional<TempFileRegistration> in_progress;
    {
        const StopSignalsHeld held;
        for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
            tmp = (dir / temp_file_name(target.filename().string(), rd() % 1000000)).string();
            fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) return write_failure(errno);
        in_progress.emplace(tmp);
    }
    int error_number = 0;
    if (!write_all(fd, content, error_number)) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return write_failure(error_number);
    }
    // The file is closed also when flushing it failed.
    if (::fsync(fd) != 0) error_number = errno;
    if (::close(fd) != 0 && error_number == 0) error_number = errno;
    if (error_number != 0) {
        ::unlink(tmp.c_str());
        return write_failure(error_number);
    }
    if (error_number = move_into_place(tmp, path, replace); error_number != 0) {
        ::unlink(tmp.c_str());
        if (error_number == EEXIST) return {WriteOutcome::Exists, std::strerror(EEXIST)};
        return write_failure(error_number);
    }
    sync_directory(dir.string());
    return {};
}

std::vector<std::string> existing_paths(const std::vector<std::string>& paths) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& p : paths)
        if (fs::exists(fs::symlink_status(p, ec))) found.push_back(p);
    return found;
}

std::string ensure_directory(const std::string& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    fs::create_directories(dir, ec);
    if (ec) return ec.message();
    return {};
}

}  // namespace nivaro
