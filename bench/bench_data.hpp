// Realistic synthetic downloads for the benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace nivaro::bench {

// A download of `datasets` datasets of `samples` samples each, in the instrument's line format
// (CRLF line ends, column-header rows, both measurement types).
std::string make_download(std::size_t datasets, std::size_t samples, unsigned seed = 1);

}  // namespace nivaro::bench
