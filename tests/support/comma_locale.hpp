// A comma-decimal locale for the tests that the program's text never follows the process
// locale: de_DE.UTF-8, made once with localedef (from the `locales` package's sources) into the
// build folder and found there through LOCPATH.
#pragma once

#include <stdlib.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace nivaro::testing {

inline constexpr const char* kCommaLocale = "de_DE.UTF-8";

#ifdef _WIN32
// Windows has German among its own locales: its C runtime then prints "0,5".
inline bool use_comma_locale() {
    for (const char* name : {"German_Germany.1252", "de-DE", "deu"})
        if (std::setlocale(LC_ALL, name))
            return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    return false;
}
#else

// The LOCPATH folder that holds kCommaLocale; empty when it could not be made.
inline std::string comma_locale_path() {
    static const std::string path = [] {
        namespace fs = std::filesystem;
        const fs::path root = fs::path(NIVARO_BUILD_DIR) / "test-locales";
        const fs::path made = root / kCommaLocale;
        std::error_code ec;
        if (fs::exists(made / "LC_NUMERIC", ec)) return root.string();
        fs::create_directories(root, ec);
        // Made aside and renamed into place: tests running at the same time may each make one.
        const fs::path scratch = root / (".making-" + std::to_string(::getpid()));
        fs::remove_all(scratch, ec);
        const std::string command =
            "localedef -i de_DE -f UTF-8 '" + scratch.string() + "' >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str());  // 1 for warnings
        if (fs::exists(scratch / "LC_NUMERIC", ec)) fs::rename(scratch, made, ec);
        fs::remove_all(scratch, ec);
        return fs::exists(made / "LC_NUMERIC", ec) ? root.string() : std::string();
    }();
    return path;
}

// Sets LOCPATH (inherited by programs started later) and switches this process's C locale to
// kCommaLocale; true when its decimal point is then ",".
inline bool use_comma_locale() {
    const std::string path = comma_locale_path();
    if (path.empty()) return false;
    ::setenv("LOCPATH", path.c_str(), 1);
    if (!std::setlocale(LC_ALL, kCommaLocale)) return false;
    return std::strcmp(std::localeconv()->decimal_point, ",") == 0;
}

#endif

inline void use_c_locale() {
    std::setlocale(LC_ALL, "C");
}

}  // namespace nivaro::testing
