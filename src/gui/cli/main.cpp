// nivaro-cli: the downloader without a window, for batch work.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "core/cli/commands.hpp"
#include "core/platform/console.hpp"
#include "core/reports/temp_files.hpp"
#include "gui/cli/pdf_renderer.hpp"
#include "gui/link/port_lister.hpp"
#include "nivaro_version.hpp"

int main(int argc, char** argv) {
    using namespace nivaro::cli;
    // A reader that goes away (`| head -1`) must not end the export halfway: a failed write to
    // standard output is told and makes the exit status 1, every file is still written.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    nivaro::platform::prepare_console();
    // Ctrl-C, SIGTERM, SIGHUP and SIGQUIT (Windows: Ctrl-C, Ctrl-Break, closing the console)
    // leave no hidden temporary file behind.
    nivaro::remove_temp_files_on_stop_signals();
    std::vector<std::string> args = nivaro::platform::program_arguments(argc, argv);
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
        std::cout << "nivaro-cli " << nivaro::kVersionText << '\n';
        return 0;
    }
    std::vector<std::string> rest(args.begin() + 1, args.end());
    CliServices services;
    services.pdf = pdf_renderer();
    services.judged_pdf = [](std::vector<nivaro::Limit> limits) {
        return pdf_renderer(std::move(limits));
    };
    services.port_lister = [](std::vector<std::string> extra) {
        return nivaro::link::make_system_port_lister(std::move(extra));
    };
    try {
        if (command == "convert") return run_convert(rest, std::cout, std::cerr, services);
        if (command == "download") return run_download(rest, std::cout, std::cerr, services);
        if (command == "library") return run_library(rest, std::cout, std::cerr, services);
        if (command == "ports") return run_ports(rest, std::cout, std::cerr, services);
        // Not in the usage: the other half of a long PDF report (see report_helper.hpp).
        if (command == "report-part") return run_report_part(rest);
    } catch (const std::exception& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    std::cerr << "unknown command: " << command << "\n\n" << kUsage;
    return 2;
}
