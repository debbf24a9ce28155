// Paths as the program keeps them (UTF-8 text) to and from std::filesystem. On Windows a path's
// narrow text is read and written in a code page, not in UTF-8 (a name with "ü" would name
// another folder, one with "测" would throw), so every conversion goes through these.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace nivaro::platform {

inline std::filesystem::path path_of(std::string_view utf8) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return std::filesystem::path(utf8);
#endif
}

inline std::string text_of(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return path.string();
#endif
}

// `utf8` as a path to hand to the file system (std::filesystem's calls that touch it, file
// streams): on Windows a long one in its "\\?\" form (win32_text.hpp's wide_path), so files and
// folders past 260 characters work on every Windows; elsewhere path_of(utf8). Never for text
// the user sees.
std::filesystem::path os_path_of(std::string_view utf8);

}  // namespace nivaro::platform
