// The commands of nivaro-cli.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/convert.hpp"

namespace nivaro::cli {

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_download(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int run_ports(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// Draws the all-datasets PDF report offscreen; empty when this build has no report renderer.
PdfRenderer pdf_renderer();

extern const char* const kUsage;

}  // namespace nivaro::cli
