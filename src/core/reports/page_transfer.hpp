// Datasets handed to another process of this program as bytes, exactly: every header text and
// every field text comes back as it went.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

std::string pack_datasets(const std::vector<Dataset>& datasets, std::size_t first,
                          std::size_t count);
// Throws std::runtime_error when `bytes` is not what pack_datasets of this program version wrote
// (counts its bytes cannot hold are refused before anything is allocated for them).
std::vector<Dataset> unpack_datasets(std::string_view bytes);
// Reads all of `in` (a helper's standard input) and unpacks it; more than 1 GiB is refused.
std::vector<Dataset> unpack_datasets(std::istream& in);

}  // namespace nivaro
