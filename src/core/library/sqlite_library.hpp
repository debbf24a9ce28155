// The library in one SQLite file: WAL, foreign keys, a busy timeout, and a schema version with
// migrations from the first version on.
#pragma once

#include <memory>
#include <string>

#include "core/library/library.hpp"

namespace nivaro::library {

// The schema version this program writes. A file of a newer one is refused, never changed.
inline constexpr int kSchemaVersion = 7;

struct OpenOptions {
    // How long a write waits for another program that holds the library (the window and
    // nivaro-cli at once) before the library counts as busy.
    int busy_timeout_ms = 10000;
};

// Opens the library at `path`, creating the file (not its folder) when missing and bringing an
// older schema up to date. A library that cannot be written (a read-only folder or file) is
// opened for reading: lists and exports work, writes throw. Throws LibraryError for a damaged
// file, one of a newer program, or one that is not a library; the file is then left untouched.
std::unique_ptr<Library> open_sqlite_library(const std::string& path,
                                             const OpenOptions& options = {});

// The library of this user (link::library_file()), its folder created when missing.
std::unique_ptr<Library> open_user_library();

}  // namespace nivaro::library
