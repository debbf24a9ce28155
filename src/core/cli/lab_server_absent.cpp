// The lab-library server's commands in a build without libpq (the Windows build).
#include <ostream>

#include "core/cli/lab_server_command.hpp"

namespace nivaro::cli {

int run_lab_server(const LibraryOptions&, const std::string&, std::ostream&, std::ostream& err) {
    err << "nivaro-cli library: " << kNoLabServer << '\n';
    return 1;
}

}  // namespace nivaro::cli
