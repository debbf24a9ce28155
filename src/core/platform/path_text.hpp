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

}  // namespace nivaro::platform
