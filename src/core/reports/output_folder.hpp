// Checking an output folder before work that would be lost if the files could not be written.
#pragma once

#include <string>

namespace nivaro {

// Says why files cannot be written into `dir`: it is not a folder, or it may not be written,
// or, when it is missing, the nearest existing folder above it cannot take a new folder.
// Empty when they can. Nothing is created.
std::string output_folder_problem(const std::string& dir);

}  // namespace nivaro
