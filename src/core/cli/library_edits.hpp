// nivaro-cli and the library: saved edits on request, and what `download` keeps.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "core/model/dataset.hpp"

namespace nivaro::cli {

// --with-saved-edits: applies the library's saved edits to every dataset it holds. Returns an
// empty text, or why the library cannot be read.
std::string apply_library_edits(std::vector<Dataset>& datasets);

// Records the datasets of a download (`received`, before any edit) in the library with their
// source, then saves the user keys that differ in `edited` (the same datasets after the
// command's edits). A library that cannot be used is told on `err` and changes nothing else:
// the capture remains the record. Returns false then.
bool record_download(const std::vector<Dataset>& received, const std::vector<Dataset>& edited,
                     const std::string& source_file, std::ostream& err);

}  // namespace nivaro::cli
