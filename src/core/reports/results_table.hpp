// The results table of a whole download: one row per dataset with what its summary shows, for
// a lab's records system or a spreadsheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro {

// The column names, in order.
const std::vector<std::string>& results_table_columns();

// The cells of dataset `position` (from 1), texts and numbers as its summary lines show them,
// counts formatted with the dataset's own count floor. A dataset whose calibration is unknown
// gets what is known and empty detection and count cells.
std::vector<std::string> results_table_row(std::size_t position, const Header& h);

// One field as the table writes it: formula-looking text behind an apostrophe, quoted when
// it holds ";", a quote or a line break (the library's CSV list uses the same rule).
std::string results_table_field(std::string_view cell);

// The table's first line (the column names) and the line of dataset `position` (from 1), each
// ending with a line feed: the table of a download is the first line, then one line per
// dataset in download order.
std::string results_table_head();
std::string results_table_line(std::size_t position, const Header& h);

// The whole table: a header row and one row per dataset in download order, fields separated by
// ";", a field holding ";", a quote or a line break quoted (quotes doubled), UTF-8 without a
// byte-order mark, every row ending with a line feed. A text that starts with "=", "+", "-",
// "@", a tab or a carriage return and is not a number gets a leading apostrophe, so that a
// spreadsheet shows it as text instead of running it as a formula.
std::string results_table(const std::vector<Header>& headers);
// The same, of the datasets' headers.
std::string results_table(const std::vector<Dataset>& datasets);

}  // namespace nivaro
