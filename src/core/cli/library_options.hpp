// The options of `nivaro-cli library`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/cli/library_limits.hpp"
#include "core/library/library.hpp"

namespace nivaro::cli {

enum class LibraryAction {
    Import,
    List,
    Export,
    History,
    Verify,
    Edit,
    Settings,
    Limits,
    Sync,
    Status,
    Copy
};
enum class ListFormat { Table, Csv, Json };

struct LibraryOptions {
    LibraryAction action = LibraryAction::List;
    bool help = false;
    std::vector<std::string> files;  // import
    library::Filter filter;          // list, export
    ListFormat format = ListFormat::Table;
    bool over_limit = false;             // list: only datasets over a limit of the lab
    ExportOptions exports;               // export
    bool history = false;                // export: the history CSV of the datasets too
    std::vector<std::int64_t> ids;       // history: only these datasets (all when empty)
    std::int64_t edit_id = 0;            // edit: the dataset
    std::vector<Edit> edits;             // edit: in the order given
    std::optional<std::string> reason;   // edit, settings
    std::optional<bool> ask_for_reason;  // settings: the new value
    LimitsOptions limits;                // limits
    std::string server;                  // sync, status: --library; copy: --to
};

// Throws UsageError.
LibraryOptions parse_library_args(const std::vector<std::string>& args);

// "YYYY-MM-DD" with a month 01-12 and a day 01-31.
bool is_date(std::string_view text);

}  // namespace nivaro::cli
