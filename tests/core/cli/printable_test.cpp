/*
 * Checks that printable() turns control characters into visible escapes and that unprintable()
 * gives back the exact bytes.
 */
#include "core/cli/printable.hpp"

#include <gtest/gtest.h>

namespace nivaro::cli {
namespace {

TEST(Printable, ControlCharactersShowAndReadBack) {
    struct Case {
        std::string raw;
        std::string shown;
    };
    // The NUL case passes its length, 3, since a plain literal would end at "a".
    const Case cases[] = {
        {"/tmp/out/Nivaro_A_B.csv", "/tmp/out/Nivaro_A_B.csv"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x1b[2J\r\n\t\x7f", "\\x1B[2J\\x0D\\x0A\\x09\\x7F"},
#ifdef _WIN32
        {"C:\\out\\back\\slash", "C:\\out\\back\\slash"},
        {"a\\\\b\\", "a\\\\\\b\\"},
#else
        {"back\\slash", "back\\\\slash"},
#endif
        {"\\x41", "\\\\x41"},  // a literal text that looks escaped
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m"},                                         // C1 control (CSI) in UTF-8
        {"caf\xC3\xA9 \xE2\x89\xA4", "caf\xC3\xA9 \xE2\x89\xA4"},  // other UTF-8 unchanged
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printable(c.raw), c.shown);
        // Backslashes are escaped for this: raw \x41 shows as \\x41, so it reads back as four
        // characters, not "A".
        EXPECT_EQ(unprintable(printable(c.raw)), c.raw);
    }
}

}  // namespace
}  // namespace nivaro::cli
