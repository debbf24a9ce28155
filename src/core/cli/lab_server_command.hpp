// `nivaro-cli library sync|status|copy`: the local library and the lab-library server.
#pragma once

#include <iosfwd>
#include <string>

#include "core/cli/library_options.hpp"

namespace nivaro::cli {

// What a build without the lab-library server says for these commands.
inline constexpr const char* kNoLabServer = "this build has no lab-library server support";

// Runs the command on the library file at `library_path`; the server is `o.server`, else the
// environment's NIVARO_LIBRARY. Exit status 0 when nothing is left to do, 1 when something is
// (the server could not be reached, a refusal), 2 for bad usage.
int run_lab_server(const LibraryOptions& o, const std::string& library_path, std::ostream& out,
                   std::ostream& err);

}  // namespace nivaro::cli
