// The datasets of the sample download (tests/data/download-4-datasets.txt), as Open gives them.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/link/capture.hpp"
#include "core/link/stream_parser.hpp"

namespace nivaro::testing {

inline std::vector<Dataset> four_datasets() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DownloadState state;
    replay_capture(state, bytes);
    return to_datasets(std::move(state));
}

}  // namespace nivaro::testing
