// nivaro-cli: the downloader without a window, for batch work.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.hpp"

int main(int argc, char** argv) {
    using namespace nivaro::cli;
    // The program name is left out, so args[0] is the command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "nivaro-cli " << NIVARO_VERSION_TEXT << '\n';
        return 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    // Only exceptions derived from std::exception end here with exit code 1; a command has to
    // catch other types itself.
    try {
        if (command == "convert") return run_convert(rest, std::cout, std::cerr);
        if (command == "download") return run_download(rest, std::cout, std::cerr);
        if (command == "ports") return run_ports(rest, std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    // Reached only when no command name matched, since each matching branch returns. Exit code 2
    // is also what a call without arguments gives.
    std::cerr << "unknown command: " << command << "\n\n" << kUsage;
    return 2;
}
