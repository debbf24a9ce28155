// Reading a capture for `convert`: a file or standard input, with a limit, so that endless input
// (/dev/zero, a stream that never ends) stops with an error instead of filling the memory. Long
// lines are cut as the link cuts them (LineAssembler), not refused: whatever the program saved
// can be exported again.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>

namespace nivaro::cli {

struct CaptureLimits {
    // Far beyond a full instrument (99 datasets of 54,000 samples are about 200 MB).
    std::size_t max_bytes = std::size_t{1} << 30;
};

struct CaptureInput {
    std::string bytes;
    std::string error;  // empty when read whole
};

// Reads all of `in`, stopping with an error past the limit.
CaptureInput read_capture_stream(std::istream& in, const CaptureLimits& limits = {});

// Reads the capture at `path`, or `standard_input` for "-". A folder, a missing or unreadable
// file and input past the limit give an error naming `path`.
CaptureInput read_capture(const std::string& path, std::istream& standard_input,
                          const CaptureLimits& limits = {});

}  // namespace nivaro::cli
