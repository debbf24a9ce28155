// nivaro-cli library sync|status|copy: their options, and what a build without the
// lab-library server says (the commands themselves: tests/core/labserver/).
#include <gtest/gtest.h>

#include "core/cli/lab_server_command.hpp"
#include "core/cli/library_options.hpp"
#include "support/cli_outcome.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

// Checks how the library subcommands sync, status and copy take their server option. A table of
// argument lists goes to parse_library_args, which must return the right action and server or
// throw UsageError. The second test is compiled only without NIVARO_LAB_SERVER and runs the same
// subcommands through run_library, expecting exit status 1 and one fixed error line.
TEST(LabServerOptions, NameTheServerOrRefuseTheUsage) {
    struct Case {
        std::vector<std::string> args;
        LibraryAction action;
        std::string server;  // "!" for a usage error
    };
    const Case cases[] = {
        {{"sync"}, LibraryAction::Sync, ""},
        {{"sync", "--library", "service=lab"}, LibraryAction::Sync, "service=lab"},
        {{"status"}, LibraryAction::Status, ""},
        {{"status", "--library", "postgresql://h/lab"},
         LibraryAction::Status,
         "postgresql://h/lab"},
        {{"copy", "--to", "postgresql://h/new"}, LibraryAction::Copy, "postgresql://h/new"},
        {{"copy"}, LibraryAction::Copy, "!"},
        {{"copy", "--library", "postgresql://h/new"}, LibraryAction::Copy, "!"},
        {{"sync", "--to", "postgresql://h/new"}, LibraryAction::Sync, "!"},
        {{"sync", "--library", ""}, LibraryAction::Sync, "!"},
        {{"sync", "--library"}, LibraryAction::Sync, "!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.size() > 1 ? c.args[0] + " " + c.args[1] : c.args[0]);
        // A refused command line returns no options, so the action in such a row is not compared.
        if (c.server == "!") {
            EXPECT_THROW(parse_library_args(c.args), UsageError);
            continue;
        }
        const LibraryOptions o = parse_library_args(c.args);
        EXPECT_EQ(o.action, c.action);
        EXPECT_EQ(o.server, c.server);
    }
}

#ifndef NIVARO_LAB_SERVER
TEST(LabServerOptions, ABuildWithoutTheServerSaysSo) {
    testing::TempDir dir;
    testing::ScopedDataHome home(dir.path().string());
    for (const char* command : {"sync", "status", "copy"}) {
        std::vector<std::string> args = {command};
        // A copy without --to is a usage error, as the table above shows, and would end before the
        // message this test looks for.
        if (args[0] == "copy") args.insert(args.end(), {"--to", "postgresql://h/new"});
        const auto r = testing::run_cli(run_library, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("nivaro-cli library: ") + kNoLabServer + "\n");
    }
}
#endif

}  // namespace
}  // namespace nivaro::cli
