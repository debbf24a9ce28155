/*
 * Turns export options into ExportOptions fields and a list of edits. The caller walks the
 * arguments with one index and hands each position to take_export_option, which moves the index
 * onto a value it consumes; the caller's own loop then steps past it. Edits are stored in the
 * order typed, and malformed values leave as UsageError. Whether the dataset exists is not checked
 * here.
 */
#include "core/cli/cli_args.hpp"

#include "core/model/number_format.hpp"

namespace nivaro::cli {

// Whatever follows counts as the value, even text starting with "--". The returned reference
// points into args, so args must outlive it.
const std::string& value_of(const std::vector<std::string>& args, std::size_t& i) {
    if (i + 1 >= args.size()) throw UsageError{args[i] + " needs a value"};
    return args[++i];
}

namespace {

// "N=VALUE" with N a positive integer.
std::optional<std::pair<std::size_t, std::string>> split_numbered(std::string_view text) {
    // The first equals sign splits the text: "2=a=b" gives 2 and "a=b". "2=" gives an empty text,
    // which numbered_edit refuses.
    std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0) return std::nullopt;
    std::size_t n = 0;
    for (char c : text.substr(0, eq)) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::size_t>(c - '0');
        if (n > 1000000000) return std::nullopt;
    }
    if (n == 0) return std::nullopt;
    return std::make_pair(n, std::string(text.substr(eq + 1)));
}

Edit numbered_edit(const std::string& option, const std::string& value, Edit::Kind kind) {
    auto parts = split_numbered(value);
    if (!parts) throw UsageError{option + " takes N=VALUE with N a dataset number from 1"};
    Edit e{kind, parts->first, parts->second, 0};
    if (kind == Edit::Kind::Label && e.text.empty())
        throw UsageError{option + ": the label must not be empty"};
    if (kind == Edit::Kind::Calibration && e.text.empty())
        throw UsageError{option + ": the calibration code must not be empty"};
    if (kind == Edit::Kind::FluoManual || kind == Edit::Kind::AbsManual) {
        // Writing the test as !(hours > 0) also refuses NaN, which a plain hours <= 0 would let
        // through.
        if (!parse_decimal(e.text, e.hours) || !(e.hours > 0) || e.hours > 1e6)
            throw UsageError{option + ": HOURS must be a number greater than 0"};
    }
    return e;
}

}  // namespace

bool take_export_option(const std::vector<std::string>& args, std::size_t& i,
                        ExportOptions& options) {
    // Bound before value_of moves i, so a still names the option in the calls below.
    const std::string& a = args[i];
    if (a == "--out") {
        options.out_dir = value_of(args, i);
        if (options.out_dir.empty()) throw UsageError{"--out must not be empty"};
    } else if (a == "--csv") {
        options.csv = true;
    } else if (a == "--pdf") {
        options.pdf = true;
    } else if (a == "--table") {
        options.table = true;
    } else if (a == "--force") {
        options.force = true;
    } else if (a == "--with-saved-edits") {
        options.with_saved_edits = true;
    } else if (a == "--limits") {
        options.with_limits = true;
    } else if (a == "--label") {
        options.edits.push_back(numbered_edit(a, value_of(args, i), Edit::Kind::Label));
    } else if (a == "--calibration") {
        options.edits.push_back(numbered_edit(a, value_of(args, i), Edit::Kind::Calibration));
    } else if (a == "--fluo-manual") {
        options.edits.push_back(numbered_edit(a, value_of(args, i), Edit::Kind::FluoManual));
    } else if (a == "--abs-manual") {
        options.edits.push_back(numbered_edit(a, value_of(args, i), Edit::Kind::AbsManual));
    } else {
        // An unknown option leaves i and options unchanged, so the caller can try it as one of its
        // own.
        return false;
    }
    return true;
}

}  // namespace nivaro::cli
