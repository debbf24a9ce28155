// What `library list` and `library history` print: a table to read, CSV (";") or JSON.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace nivaro::cli {

// `text` as a JSON string, quotes included.
std::string json_string(std::string_view text);

// Rows of cells (the first the heading) as columns padded to their widest cell, control
// characters shown visibly, trailing blanks cut.
void print_text_table(const std::vector<std::vector<std::string>>& rows, std::ostream& out);

}  // namespace nivaro::cli
