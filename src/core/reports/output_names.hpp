// The names of the files one export writes: unique within the run and short enough for the file
// system, temporary name included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro {

// The longest name a file system takes is 255 bytes; the writer's temporary name adds "." in
// front and ".tmp" with six digits behind (see temp_files.hpp).
inline constexpr std::size_t kMaxFileNameBytes = 255 - 11;

// `name` ("<stem>.<extension>") with `suffix` put before the extension. When the result is
// longer than `max_bytes`, the header part of the stem (what follows "Nivaro_") loses bytes in
// its middle, replaced by "...", keeping its start, its end and the extension; UTF-8 characters
// stay whole.
std::string fit_file_name(std::string_view name, std::string_view suffix = {},
                          std::size_t max_bytes = kMaxFileNameBytes);

struct OutputName {
    std::string name;
    bool shortened = false;  // fit_file_name had to cut it
};

// One name per wanted name, all different, each fitted. The first of equal names keeps it; a
// later one gets "-N" before the extension, N starting at numbers[i] (its dataset number) and
// skipping every N whose name another file of the run has or gets.
std::vector<OutputName> unique_file_names(const std::vector<std::string>& wanted,
                                          const std::vector<std::size_t>& numbers,
                                          std::size_t max_bytes = kMaxFileNameBytes);

}  // namespace nivaro
