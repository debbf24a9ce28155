#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/platform/file_system.hpp"
#include "core/platform/path_text.hpp"
#include "core/platform/win32_text.hpp"

namespace nivaro::platform {

namespace {

// Another program that holds a file for a moment (an antivirus scan, a cloud client, the search
// indexer) makes a rename or a removal fail with a sharing violation or "access denied". Such a
// call is tried again for up to a second; a file held longer gives its error as before.
template <class Call>
int tried_while_held_briefly(Call call) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(1);
    std::chrono::milliseconds pause(5);
    for (;;) {
        if (call()) return 0;
        const DWORD error = ::GetLastError();
        const bool held = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
                          error == ERROR_ACCESS_DENIED;
        if (!held || Clock::now() >= give_up) return errno_of(error);
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

}  // namespace

namespace os {

// The file is shared for deletion, so the Ctrl-C clean-up can remove a temporary file that
// another thread still has open. Binary mode: every byte is written as given.
int create_new_file(const std::string& path, int& err) {
    HANDLE h =
        ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = last_errno();
        return -1;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        err = EMFILE;
        ::CloseHandle(h);
        ::DeleteFileW(wide_path(path).c_str());
    }
    return fd;
}

std::size_t write_prefix(int fd, std::string_view bytes, int& err) {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
            err = last_errno();
            break;
        }
        done += written;
    }
    return done;
}

// Windows flushes a file's data and metadata in one call.
int sync_file(int fd, bool) {
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    return ::FlushFileBuffers(h) ? 0 : last_errno();
}

int sync_files(const std::string&, const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        HANDLE h = ::CreateFileW(wide_path(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return last_errno();
        const int error_number = ::FlushFileBuffers(h) ? 0 : last_errno();
        ::CloseHandle(h);
        if (error_number != 0) return error_number;
    }
    return 0;
}

int close_file(int fd) {
    return ::_close(fd) == 0 ? 0 : errno;
}

int remove_file(const std::string& path) {
    const std::wstring wide = wide_path(path);
    return tried_while_held_briefly([&] { return ::DeleteFileW(wide.c_str()) != 0; });
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists: the check and the move
// are one step of the file system.
int rename_file(const std::string& from, const std::string& to, bool replace) {
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace) flags |= MOVEFILE_REPLACE_EXISTING;
    const std::wstring wide_from = wide_path(from), wide_to = wide_path(to);
    return tried_while_held_briefly(
        [&] { return ::MoveFileExW(wide_from.c_str(), wide_to.c_str(), flags) != 0; });
}

// NTFS journals its names; MOVEFILE_WRITE_THROUGH has flushed the rename.
void sync_directory(const std::string&) {}

}  // namespace os

PathKind path_kind(const std::string& path, bool follow, int& err) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(wide_path(path).c_str(), GetFileExInfoStandard, &data)) {
        err = last_errno();
        return PathKind::Missing;
    }
    const DWORD a = data.dwFileAttributes;
    if ((a & FILE_ATTRIBUTE_REPARSE_POINT) && follow) {
        // A link followed: what it points to, if anything.
        HANDLE h = ::CreateFileW(wide_path(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            err = last_errno();
            return PathKind::Missing;
        }
        BY_HANDLE_FILE_INFORMATION info;
        const bool ok = ::GetFileInformationByHandle(h, &info);
        ::CloseHandle(h);
        if (!ok) return PathKind::Other;
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder
                                                                  : PathKind::File;
    }
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
    return PathKind::File;
}

bool is_read_only_file(const std::string& path) {
    const DWORD a = ::GetFileAttributesW(wide_path(path).c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    if (a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return false;
    return (a & FILE_ATTRIBUTE_READONLY) != 0;
}

// Windows ignores the read-only attribute of folders, and its access lists are not worth
// predicting: the create itself tells.
int folder_write_error(const std::string&) {
    return 0;
}

std::vector<std::string> old_own_files(const std::string& dir, std::chrono::seconds min_age) {
    std::vector<std::string> found;
    WIN32_FIND_DATAW d;
    HANDLE h = ::FindFirstFileW(wide_path(dir + "\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return found;
    FILETIME now_ft;
    ::GetSystemTimeAsFileTime(&now_ft);
    auto ticks = [](const FILETIME& t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    const unsigned long long now = ticks(now_ft);
    const unsigned long long age = static_cast<unsigned long long>(min_age.count()) * 10000000ull;
    do {
        if (d.dwFileAttributes &
            (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
            continue;
        const unsigned long long changed = ticks(d.ftLastWriteTime);
        if (changed > now || now - changed < age) continue;
        // Owners are not compared here: a shared folder's access list decides who may
        // remove a file.
        found.push_back(narrow(d.cFileName));
    } while (::FindNextFileW(h, &d));
    ::FindClose(h);
    return found;
}

std::filesystem::path os_path_of(std::string_view utf8) {
    return std::filesystem::path(wide_path(std::string(utf8)));
}

std::string error_text(int err) {
    return std::strerror(err);
}

}  // namespace nivaro::platform
