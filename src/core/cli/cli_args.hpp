// Command-line pieces shared by `convert` and `download`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/limits.hpp"

namespace nivaro::cli {

struct Edit {
    enum class Kind { Label, Calibration, FluoManual, AbsManual };
    Kind kind;
    std::size_t dataset = 0;  // 1-based, as typed
    std::string text;         // label text or calibration code
    double hours = 0;         // manual detection time
};

struct ExportOptions {
    std::string out_dir;
    bool csv = false;
    bool pdf = false;
    bool table = false;  // the results table of all datasets
    // At least one kind of file is asked for.
    bool any_output() const { return csv || pdf || table; }
    bool force = false;
    std::vector<Edit> edits;
    // The library's saved edits apply before `edits` (convert and download).
    bool with_saved_edits = false;
    // The results table judges each dataset against the library's limits (`limits`, read by
    // the command before exporting) in two last columns.
    bool with_limits = false;
    std::vector<Limit> limits;
    const std::vector<Limit>* table_limits() const { return with_limits ? &limits : nullptr; }
};

// Usage errors end the program with exit code 2.
struct UsageError {
    std::string message;
};

// Tries to take option `arg` (and its value from `args[i + 1]` when it needs one) into
// `options`. Returns true when it was an export option; advances `i` past a consumed value.
// Throws UsageError for a malformed value.
bool take_export_option(const std::vector<std::string>& args, std::size_t& i,
                        ExportOptions& options);

// The value of option `args[i]`, which follows it; advances `i` past it. Throws UsageError
// ("--x needs a value") when there is none.
const std::string& value_of(const std::vector<std::string>& args, std::size_t& i);

}  // namespace nivaro::cli
