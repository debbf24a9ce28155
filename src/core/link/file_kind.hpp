// What a path names, in words for a message ("a folder", "a device").
#pragma once

#include <filesystem>
#include <string>

namespace nivaro {

// "a file", "a folder", "a device", "a FIFO", "a socket", "a symbolic link" or "not a file"
// for any other kind.
std::string file_kind_text(std::filesystem::file_type type);

}  // namespace nivaro
