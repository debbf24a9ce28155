// The options of `nivaro-cli library`.
#pragma once

#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/cli/library_limits.hpp"
#include "core/library/library.hpp"

namespace nivaro::cli {

enum class LibraryAction { Import, List, Export, Limits };
enum class ListFormat { Table, Csv, Json };

struct LibraryOptions {
    LibraryAction action = LibraryAction::List;
    bool help = false;
    std::vector<std::string> files;  // import
    library::Filter filter;          // list, export
    ListFormat format = ListFormat::Table;
    bool over_limit = false;  // list: only datasets over a limit of the lab
    ExportOptions exports;    // export
    LimitsOptions limits;     // limits
};

// Throws UsageError.
LibraryOptions parse_library_args(const std::vector<std::string>& args);

// "YYYY-MM-DD" with a month 01-12 and a day 01-31.
bool is_date(std::string_view text);

}  // namespace nivaro::cli
