// Default names of export files.
#pragma once

#include <string>
#include <string_view>

#include "core/model/dataset.hpp"

namespace nivaro {

// "Nivaro_" + serial without spaces + "_" + start time with "/", " " and ":" as "_" + "." + ext.
// Path separators left in the name become "_": header values must not steer where a file goes.
std::string format_filename(const Header& h, std::string_view extension);

// "Nivaro_" + first dataset's serial without spaces + "_datasets.pdf".
std::string format_all_filename(const Header& first);

// Makes a name unique within one run: when `name` was produced before, "-<number>" goes before
// the extension.
std::string with_dataset_number(std::string_view name, std::size_t number_from_1);

}  // namespace nivaro
