// Writing export files: never half a file, never an unasked replacement.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

enum class WriteOutcome {
    Written,
    Exists,             // the file exists and replacing it was not asked for
    PermissionRefused,  // the folder or the file may not be written (also a read-only file)
    Failed,             // anything else (folder gone, disk full, ...): see the reason
};

struct WriteResult {
    WriteOutcome outcome = WriteOutcome::Written;
    std::string reason;  // the system's reason when not written
    bool written() const { return outcome == WriteOutcome::Written; }
};

// Writes `content` to a temporary file beside `path`, flushes it to the disk and renames it to
// `path`. On any failure no partial file is left and an existing file keeps its content. An
// existing `path` is replaced only when `replace` is set, and never when it is read-only; a
// symbolic link at `path` is replaced itself, its target is left alone.
WriteResult write_file_atomically(const std::string& path, std::string_view content, bool replace);

// True when `path` is a regular file that nobody may write (no write bit), or that this user
// may not write: the writer never replaces it, even for root.
bool is_read_only_file(const std::string& path);

// The paths among `paths` that exist already (a dangling symbolic link counts).
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// Writes all of `bytes` to `fd`, again after an interrupted call. False, with `err` set to the
// system's error, when a write failed.
bool write_all(int fd, std::string_view bytes, int& err);

// Flushes a folder's entries to the disk, after a file was created or renamed in it.
void sync_directory(const std::string& dir);

// Flushes the data of the closed files `paths`, all in the folder `dir`, to the disk: one flush
// of the folder's file system where the system has one (Linux), else one per file. 0 or the
// error.
int sync_files(const std::string& dir, const std::vector<std::string>& paths);

// Moves `from` to `to`; without `replace` an existing `to` is never touched, even when another
// program creates it meanwhile (EEXIST). 0 or the error.
int move_into_place(const std::string& from, const std::string& to, bool replace);

// The outcome of a failed system call: PermissionRefused for EACCES, EPERM and EROFS.
WriteResult write_failure(int error_number);

// Creates `dir` (and its parents) when missing. Returns an empty text or the reason.
std::string ensure_directory(const std::string& dir);

}  // namespace nivaro
