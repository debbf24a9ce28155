// The report renderer of nivaro-cli: the window's PDF report, drawn offscreen.
#pragma once

#include "core/cli/convert.hpp"

namespace nivaro::cli {

// Draws the all-datasets PDF report offscreen (starting an offscreen QApplication when the
// program has none).
PdfRenderer pdf_renderer();

}  // namespace nivaro::cli
