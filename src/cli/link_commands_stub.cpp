/*
 * Stands in for the download and ports commands: both ignore their arguments, print one error line
 * and return 1.
 */
#include <ostream>

#include "cli/commands.hpp"

namespace nivaro::cli {

int run_download(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "download is not available in this build\n";
    return 1;
}

int run_ports(const std::vector<std::string>&, std::ostream&, std::ostream& err) {
    err << "ports is not available in this build\n";
    return 1;
}

}  // namespace nivaro::cli
