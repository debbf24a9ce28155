// The commands of nivaro-cli.
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "core/cli/convert.hpp"
#include "core/link/serial_reader.hpp"

namespace nivaro::cli {

// What the commands need from the program around them (Qt in the real program).
struct CliServices {
    // Draws the report of all datasets; empty when the program cannot draw reports.
    PdfRenderer pdf;
    // The same report with each page judged against `limits` (--limits); unset: `pdf` alone.
    std::function<PdfRenderer(std::vector<Limit> limits)> judged_pdf;
    // Lists the system's serial ports, followed by `extra` labels.
    std::function<std::unique_ptr<link::PortLister>(std::vector<std::string> extra)> port_lister;
};

// The renderer of an export's report: none without --pdf, its pages judged with --limits.
PdfRenderer report_renderer(const CliServices& services, const ExportOptions& options);

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliServices& services);
int run_download(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const CliServices& services);
int run_library(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliServices& services);
int run_ports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              const CliServices& services);

extern const char* const kUsage;
// The usage error when no kind of export file is asked for.
inline constexpr const char* kChooseOutputs = "choose --csv, --pdf and/or --table";

// Exit codes of `download` beyond 0 (success), 1 (input or output failure) and 2 (bad usage):
// the files were written, but not everything asked for. The lower code wins when both apply.
inline constexpr int kExitDatasetDropped = 3;  // a dataset in progress was lost at an outage
inline constexpr int kExitEditSkipped = 4;     // an edit could not be applied and was skipped

}  // namespace nivaro::cli
