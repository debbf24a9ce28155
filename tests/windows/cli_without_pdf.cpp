// nivaro-cli's convert and download without the PDF report, built from the core alone: the
// Windows build checks the serial port and the files under Wine with it before (and without)
// the cross-built Qt.
#include <iostream>

#include "core/cli/commands.hpp"
#include "core/platform/console.hpp"
#include "core/reports/temp_files.hpp"
#include "gui/link/port_lister.hpp"

int main(int argc, char** argv) {
    using namespace nivaro::cli;
    nivaro::platform::prepare_console();
    nivaro::remove_temp_files_on_stop_signals();
    std::vector<std::string> args = nivaro::platform::program_arguments(argc, argv);
    if (args.empty()) {
        std::cerr << "usage: cli_without_pdf convert|download|ports ...\n";
        return 2;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    CliServices services;
    services.port_lister = [](std::vector<std::string> extra) {
        return nivaro::link::make_system_port_lister(std::move(extra));
    };
    try {
        if (args[0] == "convert") return run_convert(rest, std::cout, std::cerr, services);
        if (args[0] == "download") return run_download(rest, std::cout, std::cerr, services);
        if (args[0] == "ports") return run_ports(rest, std::cout, std::cerr, services);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "unknown command: " << args[0] << '\n';
    return 2;
}
