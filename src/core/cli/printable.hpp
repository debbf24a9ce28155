// Paths and header texts shown on a terminal: a control character in a file name (a header
// value, a folder given by the user) must not move the cursor, clear the screen or hide a line.
#pragma once

#include <string>
#include <string_view>

namespace nivaro::cli {

// `text` with every control character shown visibly: C0 controls and DEL as "\xHH", the UTF-8
// forms of the C1 controls (U+0080 to U+009F) as "\xC2\xHH", and "\" itself as "\\", so the
// text can be read back unambiguously (on Windows, where "\" separates folders, only a "\"
// before "x" or "\" is doubled). Everything else is kept as it is.
std::string printable(std::string_view text);

// The inverse of printable (tests and scripts that read the listed paths).
std::string unprintable(std::string_view text);

}  // namespace nivaro::cli
