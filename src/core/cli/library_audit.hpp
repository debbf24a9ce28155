// `nivaro-cli library history|verify|edit|settings` and the history CSV of `library export
// --history`: the library's audit trail without the window.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cli/library_options.hpp"
#include "core/library/library.hpp"

namespace nivaro::cli {

// The history as a CSV file: ";" between fields, every text cleaned as a label is (one line)
// and formula-safe as the results table writes it.
std::string history_csv(const std::vector<library::HistoryRow>& rows);

// The reason of a change given on the command line, cleaned as a label is; nothing, with a
// message on `err` after `me`, when it is too long or the library asks for one and there is none.
std::optional<std::string> change_reason(const std::optional<std::string>& given,
                                         library::Library& lib, std::string_view me,
                                         std::ostream& err);

int run_history(const LibraryOptions& o, library::Library& lib, std::ostream& out);
int run_verify(library::Library& lib, std::ostream& out, std::ostream& err);
// The edits with the window's rules, all in one transaction with their history; a reason is
// required when the library asks for one.
int run_edit(const LibraryOptions& o, library::Library& lib, std::ostream& out, std::ostream& err);
int run_settings(const LibraryOptions& o, library::Library& lib, std::ostream& out,
                 std::ostream& err);
// Writes the history of the filtered datasets (the whole history without a filter) into the
// export folder as Nivaro_history.csv; checked before any file of the export is written.
// Returns why it cannot be written, or an empty text.
std::string check_history_file(const LibraryOptions& o);
int write_history_file(const LibraryOptions& o, library::Library& lib, std::ostream& out,
                       std::ostream& err);

}  // namespace nivaro::cli
