/*
 * Checks how captures are read from a stream or a path: what is accepted must come back unchanged,
 * and what is refused must give an error that names the reason. Small limits passed by the tests
 * stand for large inputs.
 */
#include "core/cli/capture_input.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

TEST(CaptureInput, ReadsWholeInputsWithinTheLimits) {
    // The limit is inclusive: the cases with 64 bytes in all pass, and the one with 65 is refused.
    const CaptureLimits small{64};
    struct Case {
        std::string bytes;
        bool ok;
        const char* says;
    };
    const Case cases[] = {
        {"", true, ""},
        {"a:1\nb:2\n", true, ""},
        {"12345678\n12345678", true, ""},  // the last line unended
        // Long lines are cut as the link cuts them, not refused: the program saves them.
        {"ok\n" + std::string(61, 'x'), true, ""},
        {std::string(64, '\n'), true, ""},
        {std::string(65, '\n'), false, "larger than 64 bytes"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        const CaptureInput got = read_capture_stream(in, small);
        EXPECT_EQ(got.error.empty(), c.ok) << c.bytes << ": " << got.error;
        // An accepted case expects the empty text, which find reports at position 0, so this line
        // tests only the refusals.
        EXPECT_NE(got.error.find(c.says), std::string::npos) << got.error;
        if (c.ok) {
            EXPECT_EQ(got.bytes, c.bytes);
        }
    }
}

TEST(CaptureInput, NamesWhatCannotBeRead) {
    namespace fs = std::filesystem;
    const testing::TempDir scratch;
    const fs::path dir = scratch.path();
    std::istringstream none;
    EXPECT_EQ(read_capture(dir.string(), none).error,
              "the capture " + dir.string() + " is a folder, not a capture file");
    EXPECT_NE(read_capture((dir / "no-such-capture.txt").string(), none)
                  .error.find("no-such-capture.txt cannot be read: No such file"),
              std::string::npos);
    // The name "-" selects the stream passed in; any other name is a path, and the stream is not
    // the source.
    std::istringstream in("Serial:1\n");
    EXPECT_EQ(read_capture("-", in).bytes, "Serial:1\n");
    // 2000 bytes against a limit of 1000, given as the third argument.
    std::istringstream endless(std::string(2000, 'x'));
    EXPECT_EQ(read_capture("-", endless, {1000}).error,
              "the capture on standard input is larger than 1000 bytes: not a download");
#ifndef _WIN32
    // A device never ends: it is refused before a byte is read.
    EXPECT_EQ(read_capture("/dev/zero", none).error,
              "the capture /dev/zero is a device, not a capture file");
#endif
}

}  // namespace
}  // namespace nivaro::cli
