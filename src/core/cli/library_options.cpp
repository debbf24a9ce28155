#include "core/cli/library_options.hpp"

#include "core/cli/commands.hpp"

namespace nivaro::cli {

bool is_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

namespace {

// A filter option; true when `args[i]` was one.
bool take_filter_option(const std::vector<std::string>& args, std::size_t& i, library::Filter& f) {
    const std::string& a = args[i];
    if (a == "--label") {
        f.label = value_of(args, i);
    } else if (a == "--serial") {
        f.serial = value_of(args, i);
    } else if (a == "--since" || a == "--until") {
        const std::string& v = value_of(args, i);
        if (!is_date(v)) throw UsageError{a + " takes a date YYYY-MM-DD"};
        (a == "--since" ? f.since : f.until) = v;
    } else {
        return false;
    }
    return true;
}

}  // namespace

LibraryOptions parse_library_args(const std::vector<std::string>& args) {
    LibraryOptions o;
    for (const auto& a : args)
        if (a == "--help") {
            o.help = true;
            return o;
        }
    if (args.empty()) throw UsageError{"library needs import, list, export or limits"};
    const std::string& action = args[0];
    if (action == "import") {
        o.action = LibraryAction::Import;
        bool options_ended = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (!options_ended && args[i] == "--") {
                options_ended = true;
                continue;
            }
            if (!options_ended && !args[i].empty() && args[i][0] == '-')
                throw UsageError{"unknown option " + args[i]};
            o.files.push_back(args[i]);
        }
        if (o.files.empty()) throw UsageError{"library import needs a FILE"};
    } else if (action == "list") {
        o.action = LibraryAction::List;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (take_filter_option(args, i, o.filter)) continue;
            if (args[i] == "--over-limit") {
                o.over_limit = true;
                continue;
            }
            if (args[i] == "--format") {
                const std::string& v = value_of(args, i);
                if (v == "table")
                    o.format = ListFormat::Table;
                else if (v == "csv")
                    o.format = ListFormat::Csv;
                else if (v == "json")
                    o.format = ListFormat::Json;
                else
                    throw UsageError{"--format takes table, csv or json"};
                continue;
            }
            throw UsageError{"unknown option " + args[i]};
        }
    } else if (action == "export") {
        o.action = LibraryAction::Export;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // The filter's --label comes before the export options' --label N=TEXT edit.
            if (take_filter_option(args, i, o.filter)) continue;
            if (take_export_option(args, i, o.exports)) continue;
            throw UsageError{"unknown option " + args[i]};
        }
        if (!o.exports.edits.empty())
            throw UsageError{"library export applies the saved edits and takes no edit options"};
        if (o.exports.out_dir.empty()) throw UsageError{"library export needs --out DIR"};
        if (!o.exports.any_output()) throw UsageError{kChooseOutputs};
    } else if (action == "limits") {
        o.action = LibraryAction::Limits;
        o.limits = parse_limits_args({args.begin() + 1, args.end()});
    } else {
        throw UsageError{"library needs import, list, export or limits, got " + action};
    }
    return o;
}

}  // namespace nivaro::cli
