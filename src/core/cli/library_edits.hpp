// nivaro-cli and the library: saved edits on request, and what `download` keeps.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/library/library_writer.hpp"
#include "core/model/dataset.hpp"

namespace nivaro::cli {

// The user's library and its queue. Its changes wait in the queue while it cannot take them.
library::LibraryWriter user_library_writer();

// Writes what waits in the library's queue (changes a program could not save earlier); what
// still waits is told on `err` after `command`.
void write_queued(library::LibraryWriter& writer, std::string_view command, std::ostream& err);

// --with-saved-edits: applies the library's saved edits to every dataset it holds. Returns an
// empty text, or why the library cannot be read.
std::string apply_library_edits(std::vector<Dataset>& datasets, std::ostream& err);

// --limits: reads the library's limits into `options.limits`. Returns an empty text, or why
// the library cannot be read.
std::string read_library_limits(ExportOptions& options, std::ostream& err);

// Records the datasets of a download (`received`, before any edit) in the library with their
// source, then saves the user keys that differ in `edited` (the same datasets after the
// command's edits). What the library cannot take now is queued to be saved when it can, and
// told on `err`. Returns false when edits could be neither saved nor queued (told on `err`);
// datasets that could not be kept are told only, the capture remains their record.
bool record_download(const std::vector<Dataset>& received, const std::vector<Dataset>& edited,
                     const std::string& source_file, std::ostream& err);

}  // namespace nivaro::cli
