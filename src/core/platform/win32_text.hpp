// Windows only: UTF-8 <-> UTF-16 for the wide system calls, and system errors as errno values.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cerrno>
#include <string>

namespace nivaro::platform {

inline std::wstring widen(const std::string& s) {
    if (s.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

inline std::string narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr,
                          nullptr);
    return s;
}

// A full path in the form that lifts the classic length limit of the wide calls: "C:\dir"
// becomes "\\?\C:\dir" and "\\server\share" becomes "\\?\UNC\server\share". A path with a
// "\\?\" or "\\.\" prefix already, or one that is not full, is returned as it is. The prefix
// also turns off the system's tidying of the path, so `full` must be tidy already (backslashes,
// no "." or ".." parts): what GetFullPathNameW gives.
inline std::wstring long_path_form(const std::wstring& full) {
    const auto starts = [&](const wchar_t* prefix) { return full.rfind(prefix, 0) == 0; };
    if (starts(L"\\\\?\\") || starts(L"\\\\.\\")) return full;
    if (starts(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    const bool drive =
        full.size() >= 3 && full[1] == L':' && full[2] == L'\\' &&
        ((full[0] >= L'A' && full[0] <= L'Z') || (full[0] >= L'a' && full[0] <= L'z'));
    return drive ? L"\\\\?\\" + full : full;
}

// From this many characters on, a path goes to the wide calls in its long form: a folder's path
// is limited to MAX_PATH less room for an 8.3 name (248), a file's to MAX_PATH - 1 (259). Labs'
// PCs rarely have long paths enabled in the system's settings, so the manifest's
// longPathAware alone does not lift the limit there.
inline constexpr std::size_t kLongPathFrom = MAX_PATH - 12;

// `utf8` as the wide calls take it: in the long form (above) when it, made full against the
// current folder, has kLongPathFrom characters or more; else as it was given.
inline std::wstring wide_path(const std::string& utf8) {
    std::wstring wide = widen(utf8);
    if (wide.rfind(L"\\\\?\\", 0) == 0 || wide.rfind(L"\\\\.\\", 0) == 0) return wide;
    const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (n == 0) return wide;
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
    if (got == 0 || got >= n) return wide;
    full.resize(got);
    return full.size() >= kLongPathFrom ? long_path_form(full) : wide;
}

// The errno value callers test for (permission, exists, missing, full); EIO for the rest.
inline int errno_of(DWORD error) {
    switch (error) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EIO;
    }
}

inline int last_errno() {
    return errno_of(::GetLastError());
}

// The system's own text for a Windows error, in English where the system has it.
inline std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
    if (text) ::LocalFree(text);
    while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L'.')) w.pop_back();
    if (w.empty()) return "system error " + std::to_string(error);
    return narrow(w);
}

}  // namespace nivaro::platform
