// The system calls behind writing files safely, one implementation per platform
// (file_system_posix.cpp, file_system_win32.cpp). Paths are UTF-8; files are C runtime
// descriptors written byte for byte (binary mode on Windows); failures are errno values
// (EACCES, EEXIST, ENOENT, ENOSPC, ...), so callers tell them apart the same way everywhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro::platform {

// Creates `path` for writing; fails with EEXIST when anything is there (also a dangling link).
// Returns the descriptor, or -1 with `err` set.
int create_new_file(const std::string& path, int& err);

// Writes all of `bytes` to `fd`, again after an interrupted call. False, with `err` set,
// when a write failed.
bool write_all(int fd, std::string_view bytes, int& err);
// Writes `bytes` to `fd` until they are all written or a write fails (`err` set): the number
// of bytes written, so a caller can try the rest again (a full disk).
std::size_t write_prefix(int fd, std::string_view bytes, int& err);

// Flushes the file's bytes and its size (and, where the system tells them apart, the rest of
// its metadata for `sync_file`) to the disk. 0 or the error.
int sync_file(int fd);
int sync_file_data(int fd);

// Flushes the bytes of the closed files at `paths`, all in the folder `dir`, to the disk in one
// pass (Linux: one syncfs of the folder's file system). 0 or the first error.
int sync_files(const std::string& dir, const std::vector<std::string>& paths);

// Closes `fd`. 0 or the error.
int close_file(int fd);

// Removes the file (or link) at `path`. 0 or the error (ENOENT when there was none).
int remove_file(const std::string& path);

// Moves `from` to `to`. Without `replace` an existing `to` is never touched, even when another
// program creates it meanwhile: EEXIST. 0 or the error.
int rename_file(const std::string& from, const std::string& to, bool replace);

// Flushes a folder's entries to the disk, after a file was created or renamed in it (a no-op
// where the file system journals names itself).
void sync_directory(const std::string& dir);

enum class PathKind { Missing, File, Folder, Other };
// What is at `path`, a link itself not followed (`follow` false) or followed. `err` is set for
// Missing (ENOENT, ENOTDIR, or why it could not be told).
PathKind path_kind(const std::string& path, bool follow, int& err);

// True when `path` is a regular file that nobody may write, or that this user may not write.
bool is_read_only_file(const std::string& path);

// 0 when this user may create files in the folder `dir`, else the error.
int folder_write_error(const std::string& dir);

// Names of the regular files in `dir` owned by this user and unchanged for at least `min_age`.
std::vector<std::string> old_own_files(const std::string& dir, std::chrono::seconds min_age);

// The system's text for an error number.
std::string error_text(int err);

// The calls above that write, flush, rename and remove files. A test stands in for them
// (tests/support/recording_file_system.hpp) to see their order, or to fail them as a full disk
// would; the program always makes the system's own (namespace os).
class FileCalls {
  public:
    virtual ~FileCalls() = default;
    virtual int create_new_file(const std::string& path, int& err) = 0;
    virtual std::size_t write_prefix(int fd, std::string_view bytes, int& err) = 0;
    virtual int sync_file(int fd, bool data_only) = 0;
    virtual int sync_files(const std::string& dir, const std::vector<std::string>& paths) = 0;
    virtual int close_file(int fd) = 0;
    virtual int remove_file(const std::string& path) = 0;
    virtual int rename_file(const std::string& from, const std::string& to, bool replace) = 0;
    virtual void sync_directory(const std::string& dir) = 0;
};
// Makes `calls` stand in from now on (nullptr: the system's again). Set while no file is being
// written; `calls` is used from any thread.
void stand_in_for_file_calls(FileCalls* calls);

// The system's own calls (file_system_posix.cpp, file_system_win32.cpp).
namespace os {
int create_new_file(const std::string& path, int& err);
std::size_t write_prefix(int fd, std::string_view bytes, int& err);
int sync_file(int fd, bool data_only);
int sync_files(const std::string& dir, const std::vector<std::string>& paths);
int close_file(int fd);
int remove_file(const std::string& path);
int rename_file(const std::string& from, const std::string& to, bool replace);
void sync_directory(const std::string& dir);
}  // namespace os

}  // namespace nivaro::platform
