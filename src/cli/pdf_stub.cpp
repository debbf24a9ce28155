/*
 * Supplies an empty PDF renderer that callers can test for.
 */
#include "cli/commands.hpp"

namespace nivaro::cli {

PdfRenderer pdf_renderer() { return {}; }

}  // namespace nivaro::cli
