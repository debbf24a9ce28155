// The report renderer of nivaro-cli: the window's PDF report, drawn offscreen.
#pragma once

#include <string>
#include <vector>

#include "core/cli/convert.hpp"
#include "core/model/limits.hpp"

namespace nivaro::cli {

// Draws the all-datasets PDF report offscreen (starting an offscreen QApplication when the
// program has none); each page judged against `limits` (see fill_pdf).
PdfRenderer pdf_renderer(std::vector<Limit> limits = {});

// `nivaro-cli report-part FIRST TOTAL numbered|plain`, run by a report drawn on two cores: reads
// the datasets from standard input, writes their pages as a PDF to standard output and the
// notes to standard error. The exit status is 0 when the whole document was written.
int run_report_part(const std::vector<std::string>& args);

}  // namespace nivaro::cli
