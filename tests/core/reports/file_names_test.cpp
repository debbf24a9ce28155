/*
 * Checks the default report names built from a header's serial and start time.
 */
#include "core/reports/file_names.hpp"

#include <gtest/gtest.h>

namespace nivaro {
namespace {

TEST(FileNames, DefaultNames) {
    struct Case {
        Header header;
        const char* csv;
    };
    // Spaces vanish from the serial but become underscores in the time, as slashes, backslashes
    // and colons do. Missing fields leave their separators, giving "Nivaro__.csv".
    const Case cases[] = {
        {{{"Serial", "SN 42"}, {"Time start", "01/02/03 04:05:06"}},
         "Nivaro_SN42_01_02_03_04_05_06.csv"},
        {{{"Time start", " 2024/05/17 15:59:02 "}}, "Nivaro___2024_05_17_15_59_02_.csv"},
        {{{"Serial", "../../etc"}, {"Time start", "x\\y"}}, "Nivaro_.._.._etc_x_y.csv"},
        {{}, "Nivaro__.csv"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_filename(c.header, "csv"), c.csv);
    EXPECT_EQ(format_all_filename(Header{}), "Nivaro__datasets.pdf");
    EXPECT_EQ(format_all_filename(Header{{"Serial", "NV 23/1"}}), "Nivaro_NV23_1_datasets.pdf");
}

}  // namespace
}  // namespace nivaro
