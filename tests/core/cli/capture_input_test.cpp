#include "core/cli/capture_input.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace nivaro::cli {
namespace {

TEST(CaptureInput, ReadsWholeInputsWithinTheLimits) {
    const CaptureLimits small{64, 8};
    struct Case {
        std::string bytes;
        bool ok;
        const char* says;
    };
    const Case cases[] = {
        {"", true, ""},
        {"a:1\nb:2\n", true, ""},
        {"12345678\n12345678", true, ""},  // exactly the longest line, last one unended
        {"123456789\n", false, "more than 8 bytes without a line feed"},
        {"ok\n123456789", false, "more than 8 bytes without a line feed"},
        {std::string(64, '\n'), true, ""},
        {std::string(65, '\n'), false, "larger than 64 bytes"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        const CaptureInput got = read_capture_stream(in, small);
        EXPECT_EQ(got.error.empty(), c.ok) << c.bytes << ": " << got.error;
        EXPECT_NE(got.error.find(c.says), std::string::npos) << got.error;
        if (c.ok) {
            EXPECT_EQ(got.bytes, c.bytes);
        }
    }
}

TEST(CaptureInput, NamesWhatCannotBeRead) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path();
    std::istringstream none;
    EXPECT_EQ(read_capture(dir.string(), none).error,
              "the capture " + dir.string() + " is a folder, not a capture file");
    EXPECT_NE(read_capture((dir / "no-such-capture.txt").string(), none)
                  .error.find("no-such-capture.txt cannot be read: No such file"),
              std::string::npos);
    std::istringstream in("Serial:1\n");
    EXPECT_EQ(read_capture("-", in).bytes, "Serial:1\n");
    std::istringstream endless(std::string(100, 'x'));
    EXPECT_EQ(read_capture("-", endless, {1000, 10}).error,
              "the capture on standard input has more than 10 bytes without a line feed: not a "
              "download");
    // The default limits, in MiB.
    EXPECT_EQ(read_capture("/dev/zero", none).error,
              "the capture /dev/zero has more than 1 MiB without a line feed: not a download");
}

}  // namespace
}  // namespace nivaro::cli
