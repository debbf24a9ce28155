// The results table of a whole download: one row per dataset with what its summary shows, for
// a lab's records system or a spreadsheet.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/limits.hpp"

namespace nivaro {

// The column names, in order; with limits, "Limit" and "Judgement" last.
const std::vector<std::string>& results_table_columns(bool with_limits = false);

// The cells of dataset `position` (from 1), texts and numbers as its summary lines show them,
// counts formatted with the dataset's own count floor. A dataset whose calibration is unknown
// gets what is known and empty detection and count cells. With `limits`, the name of the limit
// that applies (empty when none does) and the dataset's judgement ("over the limit", ...).
std::vector<std::string> results_table_row(std::size_t position, const Header& h,
                                           const std::vector<Limit>* limits = nullptr);

// One field as the table writes it: formula-looking text behind an apostrophe, quoted when
// it holds ";", a quote or a line break (the library's CSV list uses the same rule).
std::string results_table_field(std::string_view cell);

// The whole table: a header row and one row per dataset in download order, fields separated by
// ";", a field holding ";", a quote or a line break quoted (quotes doubled), UTF-8 without a
// byte-order mark, every row ending with a line feed. A text that starts with "=", "+", "-",
// "@", a tab or a carriage return and is not a number gets a leading apostrophe, so that a
// spreadsheet shows it as text instead of running it as a formula.
std::string results_table(const std::vector<Header>& headers,
                          const std::vector<Limit>* limits = nullptr);
// The same, of the datasets' headers.
std::string results_table(const std::vector<Dataset>& datasets,
                          const std::vector<Limit>* limits = nullptr);

}  // namespace nivaro
