#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::platform {

namespace os {

int create_new_file(const std::string& path, int& err) {
    // The umask can take further permissions away from 0644.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) err = errno;
    return fd;
}

std::size_t write_prefix(int fd, std::string_view bytes, int& err) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            // A signal arrived before anything was written, so the same range is tried again. A
            // short write also loops: if 4 of 10 bytes are taken, the next call starts at offset 4
            // with 6 left.
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int sync_file(int fd, bool data_only) {
    return (data_only ? ::fdatasync(fd) : ::fsync(fd)) == 0 ? 0 : errno;
}

int close_file(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int sync_files(const std::string& dir, const std::vector<std::string>& paths) {
#ifdef __linux__
    (void)paths;
    // syncfs needs just one descriptor on the file system, so the single paths are not used; it
    // also flushes what other programs have written there.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    // Kept before close, which could overwrite errno.
    const int error_number = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error_number;
#else
    (void)dir;
    // Stops at the first failure, leaving the files after it unflushed by this call.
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

int rename_file(const std::string& from, const std::string& to, bool replace) {
    if (replace) return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only a missing feature leads on to the hard link; other errors, EEXIST among them, go back
    // to the caller.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link fails when the name exists.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

void sync_directory(const std::string& dir) {
    // A folder cannot be opened for writing, and fsync accepts a read-only descriptor.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace os

PathKind path_kind(const std::string& path, bool follow, int& err) {
    struct stat st;
    // A dangling link is Other when not followed, as lstat describes the link itself, and Missing
    // when followed.
    const int r = follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    if (r != 0) {
        err = errno;
        return PathKind::Missing;
    }
    if (S_ISREG(st.st_mode)) return PathKind::File;
    if (S_ISDIR(st.st_mode)) return PathKind::Folder;
    return PathKind::Other;
}

// A file that exists and may not be written is not replaced, also by a user who could (root).
bool is_read_only_file(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // Mode 0444 has no write bit, so it counts as read-only before access is asked; 0644 leaves
    // the answer to access.
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// access() also tells a read-only file system and an immutable folder, for root.
int folder_write_error(const std::string& dir) {
    // Creating an entry takes both write and search permission on the folder.
    return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

std::vector<std::string> old_own_files(const std::string& dir, std::chrono::seconds min_age) {
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return found;
    const int dfd = ::dirfd(d);
    const std::time_t now = std::time(nullptr);
    while (const dirent* e = ::readdir(d)) {
        struct stat st;
        // Looked up relative to the open folder, so the name needs no joining with dir. An entry
        // removed since readdir returned it is skipped.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // This also drops "." and "..", which are folders.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        // With a min_age of 3600, a file changed 600 seconds ago is skipped, and so is one dated
        // in the future, whose age is negative.
        if (now - st.st_mtime < static_cast<std::time_t>(min_age.count())) continue;
        found.emplace_back(e->d_name);
    }
    ::closedir(d);
    return found;
}

std::filesystem::path os_path_of(std::string_view utf8) {
    return path_of(utf8);
}

std::string error_text(int err) {
    return std::strerror(err);
}

}  // namespace nivaro::platform
