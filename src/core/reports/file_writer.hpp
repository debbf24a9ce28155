// Writing export files: never half a file, never an unasked overwrite.
#pragma once

#include <string>
#include <vector>

namespace nivaro::cli {

struct OutputFile {
    std::string path;
    std::string content;
};

// Writes `content` to a temporary file beside `path`, flushes it and renames it over `path`.
// Returns an empty text on success, else the reason.
std::string write_file_atomically(const std::string& path, const std::string& content);

// The paths among `paths` that exist already.
std::vector<std::string> existing_paths(const std::vector<std::string>& paths);

// Creates `dir` (and its parents) when missing. Returns an empty text or the reason.
std::string ensure_directory(const std::string& dir);

}  // namespace nivaro::cli
