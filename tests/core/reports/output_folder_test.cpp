/*
 * Checks that output_folder_problem returns an empty text for a folder that exists or could be
 * made, and a message otherwise, without creating anything.
 */
#include "core/reports/output_folder.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

namespace fs = std::filesystem;

TEST(OutputFolder, ExistingOrMakeableAndWritable) {
    const testing::TempDir scratch;
    const fs::path dir = scratch.path();
    std::ofstream(dir / "file") << "x";
    struct Case {
        fs::path path;
        bool usable;
    };
    // A path below a regular file can never become a folder, so both "file" cases fail.
    const Case cases[] = {
        {dir, true},
        {dir / "new", true},
        {dir / "new" / "deeper", true},
        {dir / "file", false},
        {dir / "file" / "below", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output_folder_problem(c.path.string()).empty(), c.usable) << c.path;
    EXPECT_FALSE(fs::exists(dir / "new"));  // nothing is created
    // Root is not bound by permission bits, so the read-only folder would count as writable.
    if (::geteuid() != 0) {
        fs::create_directories(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_NE(output_folder_problem((dir / "locked").string()), "");
        EXPECT_NE(output_folder_problem((dir / "locked" / "sub").string()), "");
    }
}

}  // namespace
}  // namespace nivaro
