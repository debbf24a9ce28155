#include "core/cli/capture_input.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "core/cli/printable.hpp"

namespace nivaro::cli {

namespace {

std::string mib(std::size_t bytes) {
    return bytes % (std::size_t{1} << 20) == 0 ? std::to_string(bytes >> 20) + " MiB"
                                               : std::to_string(bytes) + " bytes";
}

}  // namespace

CaptureInput read_capture_stream(std::istream& in, const CaptureLimits& limits) {
    CaptureInput result;
    std::size_t since_line_feed = 0;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::size_t n = static_cast<std::size_t>(in.gcount());
        if (n == 0) break;
        if (result.bytes.size() + n > limits.max_bytes) {
            result.error = "is larger than " + mib(limits.max_bytes) + ": not a download";
            return result;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const void* lf = std::memchr(chunk + i, '\n', n - i);
            const std::size_t end =
                lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - chunk) : n;
            since_line_feed += end - i;
            if (since_line_feed > limits.max_line_bytes) {
                result.error = "has more than " + mib(limits.max_line_bytes) +
                               " without a line feed: not a download";
                return result;
            }
            if (!lf) break;
            since_line_feed = 0;
            i = end;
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
        if (std::filesystem::is_directory(path, ec)) {
            result.error = "is a folder, not a capture file";
        } else {
            std::ifstream file(path, std::ios::binary);
            if (!file)
                result.error = std::string("cannot be read: ") + std::strerror(errno);
            else
                result = read_capture_stream(file, limits);
        }
    }
    if (!result.error.empty()) {
        result.error = "the capture " + printable(path == "-" ? "on standard input" : path) + " " +
                       result.error;
        result.bytes.clear();
    }
    return result;
}

}  // namespace nivaro::cli
