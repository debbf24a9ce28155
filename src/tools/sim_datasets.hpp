// Generated downloads for the instrument simulator: plausible measurements, deterministic for
// a given seed.
#pragma once

#include <cstdint>
#include <string>

namespace nivaro::sim {

struct GenerateOptions {
    int datasets = 3;
    int samples = 180;  // sample rows per dataset, 240 s apart: 12 hours
    std::uint32_t seed = 1;
};

// The bytes the instrument sends for one download: per dataset a "DataSet:N" line, the header
// lines, the column line and the sample lines, every line ending in CR LF.
std::string generate_download(const GenerateOptions& options);

}  // namespace nivaro::sim
