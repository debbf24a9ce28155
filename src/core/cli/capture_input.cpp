/*
 * Reads a capture into memory in chunks, up to a byte limit. read_capture picks the source and
 * refuses folders and devices by file type before opening them, then read_capture_stream does the
 * reading. The stream reader's errors are sentence endings, which read_capture completes with the
 * name of the source.
 */
#include "core/cli/capture_input.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "core/cli/printable.hpp"
#include "core/platform/path_text.hpp"

namespace nivaro::cli {

namespace {

// Whole multiples are shown in MiB, so 1 << 30 gives "1024 MiB", while 1000 gives "1000 bytes".
std::string mib(std::size_t bytes) {
    return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                               : std::to_string(bytes) + " bytes";
}

}  // namespace

CaptureInput read_capture_stream(std::istream& in, const CaptureLimits& limits) {
    CaptureInput result;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        // The last read normally falls short and sets the fail state, yet its bytes still count,
        // so gcount decides here rather than the stream state.
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        // Tested before appending, so the text never grows past the limit; input of exactly
        // max_bytes is accepted.
        if (result.bytes.size() + n > limits.max_bytes) {
            result.error = "is larger than " + mib(limits.max_bytes) + ": not a download";
            return result;
        }
        result.bytes.append(chunk, n);
    }
    if (in.bad()) result.error = "cannot be read";
    return result;
}

CaptureInput read_capture(const std::string& path, std::istream& standard_input,
                          const CaptureLimits& limits) {
    CaptureInput result;
    if (path == "-") {
        result = read_capture_stream(standard_input, limits);
    } else {
        std::error_code ec;
        // With ec, status does not throw. A missing path passes the type checks and fails at the
        // open below.
        const auto type = std::filesystem::status(platform::path_of(path), ec).type();
        if (type == std::filesystem::file_type::directory) {
            result.error = "is a folder, not a capture file";
        } else if (type == std::filesystem::file_type::character ||
                   type == std::filesystem::file_type::block) {
            result.error = "is a device, not a capture file";
        } else {
            std::ifstream file(platform::path_of(path), std::ios::binary);
            if (!file)
                result.error = std::string("cannot be read: ") + std::strerror(errno);
            else
                result = read_capture_stream(file, limits);
        }
    }
    if (!result.error.empty()) {
        result.error = "the capture " + printable(path == "-" ? "on standard input" : path) + " " +
                       result.error;
        // A caller never gets part of a capture along with an error.
        result.bytes.clear();
    }
    return result;
}

}  // namespace nivaro::cli
