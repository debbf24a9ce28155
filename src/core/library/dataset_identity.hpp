// What the library keeps of a dataset besides its edits: its own lines, which give the dataset
// back through the parser, a hash of them, and the summary figures it lists.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/library/library.hpp"
#include "core/model/dataset.hpp"

namespace nivaro::library {

// The dataset as lines the parser reads back into the same dataset: its instrument header
// entries ("key:value", the user's keys left out), then its rows ("f0,...,f5;"), each ending
// with a line feed.
std::string dataset_lines(const Dataset& d);
// The dataset those lines give (the delimiter that closes it is added).
Dataset dataset_from_lines(std::string_view lines);
// 64-bit FNV-1a of the lines as 16 lower-case hex digits.
std::string lines_hash(std::string_view lines);
// What identifies the dataset: its serial, its start time as written, the hash of its lines.
DatasetKey key_of(const Dataset& d);
// "2024/05/17 15:59:02" (or with "-") as "2024-05-17 15:59:02"; empty when it is not a date.
std::string start_key(std::string_view time_start);
// The summary figures of a header (edits applied) into `e`: type, calibration, detection
// times, counts, floor, label.
void fill_summary(Entry& e, const Header& h);
// Whether `edit` puts its key back to "none".
bool is_revert(const UserEdit& edit);

}  // namespace nivaro::library
