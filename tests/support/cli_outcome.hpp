// Runs a nivaro-cli command in the test's process: its exit status and what it printed.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "core/cli/commands.hpp"

namespace nivaro::testing {

struct CliOutcome {
    int status;
    std::string out;
    std::string err;
};

// `command` is one of the commands (cli::run_library, cli::run_convert, ...).
template <class Command>
CliOutcome run_cli(Command command, const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int status = command(args, out, err, cli::CliServices{});
    return {status, out.str(), err.str()};
}

}  // namespace nivaro::testing
