// Default names of export files.
#pragma once

#include <string>
#include <string_view>

#include "core/model/dataset.hpp"

namespace nivaro {

// "Nivaro_" + serial without spaces + "_" + start time with "/", " " and ":" as "_" + "." + ext.
// Path separators and control characters left in the name become "_": header values must not
// steer where a file goes, nor cut its name.
std::string format_filename(const Header& h, std::string_view extension);

// "Nivaro_" + first dataset's serial without spaces + "_datasets.pdf".
std::string format_all_filename(const Header& first);

// "Nivaro_" + first dataset's serial without spaces + "_results.csv": the results table.
std::string format_results_filename(const Header& first);

}  // namespace nivaro
