// Datasets handed to another process of this program as bytes, exactly: every header text and
// every field text comes back as it went.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/limits.hpp"

namespace nivaro {

// Datasets `first` to `first + count - 1`, and the lab's limits their pages are judged against
// (levels as the shortest text that reads back as the same number).
std::string pack_datasets(const std::vector<Dataset>& datasets, std::size_t first,
                          std::size_t count, const std::vector<Limit>& limits = {});

struct UnpackedPages {
    std::vector<Dataset> datasets;
    std::vector<Limit> limits;
};
// Throws std::runtime_error when `bytes` is not what pack_datasets of this program version wrote
// (counts its bytes cannot hold are refused before anything is allocated for them).
UnpackedPages unpack_pages(std::string_view bytes);
std::vector<Dataset> unpack_datasets(std::string_view bytes);
// Reads all of `in` (a helper's standard input) and unpacks it; more than 1 GiB is refused.
UnpackedPages unpack_pages(std::istream& in);

}  // namespace nivaro
