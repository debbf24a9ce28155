/*
 * Turns the words after "library" into one LibraryOptions, or throws UsageError at the first thing
 * it cannot accept. parse_library_args looks for --help, picks the action from the first word and
 * lets that action's branch read the rest; fields of the other actions keep their defaults. The
 * option loops share their index with the helpers: a helper that takes an option also moves the
 * index over its value. What must be present is checked after a loop has ended, so it may stand
 * anywhere among the options.
 */
#include "core/cli/library_options.hpp"

#include "core/cli/commands.hpp"
#include "core/model/number_format.hpp"

namespace nivaro::cli {

// The length is tested first, so that the fixed positions below exist. Days are not compared with
// the length of the month: 2023-02-31 passes, while 2023-13-01 and 2023-1-05 do not.
bool is_date(std::string_view t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (t[i] < '0' || t[i] > '9') return false;
    // These characters are known to be digits by now; "07" gives 0 * 10 + 7 = 7.
    const int month = (t[5] - '0') * 10 + (t[6] - '0');
    const int day = (t[8] - '0') * 10 + (t[9] - '0');
    return month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

namespace {

// A filter option; true when `args[i]` was one.
bool take_filter_option(const std::vector<std::string>& args, std::size_t& i, library::Filter& f) {
    // This reference stays on the option's own element of args, so it still names the option once
    // value_of has moved i. The error text and the choice between since and until depend on that.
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
        // i is left as it was, so the caller can try its own options on the same word.
        return false;
    }
    return true;
}

ListFormat format_named(const std::string& v) {
    if (v == "table") return ListFormat::Table;
    if (v == "csv") return ListFormat::Csv;
    if (v == "json") return ListFormat::Json;
    throw UsageError{"--format takes table, csv or json"};
}

// A dataset's id as `library list` shows it.
std::int64_t id_of(const std::string& text) {
    std::int64_t id = 0;
    for (char c : text) {
        // -1 marks bad text, be it a character that is no digit or a number too long. The bound is
        // tested before multiplying: id is then at most 100000000000000, so ten times that plus a
        // digit stays far inside 64 bits. Leading zeros do no harm, "0042" gives 42.
        if (c < '0' || c > '9' || id > 100000000000000) id = -1;
        if (id < 0) break;
        id = id * 10 + (c - '0');
    }
    // 0 is refused as well, which lets edit_id use 0 for "no ID given yet".
    if (text.empty() || id <= 0)
        throw UsageError{"not a dataset ID (as library list shows it): " + text};
    return id;
}

// With empty text refused, a reason that is set holds text, and an unset one means the option was
// not given.
std::string reason_of(const std::string& text) {
    if (text.empty()) throw UsageError{"--reason must not be empty"};
    return text;
}

}  // namespace

LibraryOptions parse_library_args(const std::vector<std::string>& args) {
    LibraryOptions o;
    // Runs before any other check, so --help wins wherever it stands, even after an unknown action
    // or in the place of an option's value.
    for (const auto& a : args)
        if (a == "--help") {
            o.help = true;
            return o;
        }
    if (args.empty())
        throw UsageError{
            "library needs import, list, export, history, verify, edit, settings, limits, sync, "
            "status or copy"};
    const std::string& action = args[0];
    if (action == "import") {
        o.action = LibraryAction::Import;
        // After the first "--" each word is a file, even one that starts with '-': "import --
        // -run.csv" takes -run.csv. A second "--" is then a file name too.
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
                o.format = format_named(value_of(args, i));
                continue;
            }
            throw UsageError{"unknown option " + args[i]};
        }
    } else if (action == "export") {
        o.action = LibraryAction::Export;
        for (std::size_t i = 1; i < args.size(); ++i) {
            // The filter's --label comes before the export options' --label N=TEXT edit.
            if (take_filter_option(args, i, o.filter)) continue;
            if (args[i] == "--history") {
                o.history = true;
                continue;
            }
            if (take_export_option(args, i, o.exports)) continue;
            throw UsageError{"unknown option " + args[i]};
        }
        // Edit options that take_export_option has collected are refused here together. --label
        // does not get that far, since the filter has already taken it.
        if (!o.exports.edits.empty())
            throw UsageError{"library export applies the saved edits and takes no edit options"};
        if (o.exports.out_dir.empty()) throw UsageError{"library export needs --out DIR"};
        // The history CSV counts as an output of its own, so --history is enough without any
        // export format.
        if (!o.exports.any_output() && !o.history)
            throw UsageError{std::string(kChooseOutputs) + " or --history"};
    } else if (action == "history") {
        o.action = LibraryAction::History;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--format") {
                o.format = format_named(value_of(args, i));
                continue;
            }
            // Tested before id_of, so "-5" is reported as an unknown option and not as a bad ID.
            if (!args[i].empty() && args[i][0] == '-')
                throw UsageError{"unknown option " + args[i]};
            o.ids.push_back(id_of(args[i]));
        }
    } else if (action == "verify") {
        o.action = LibraryAction::Verify;
        if (args.size() > 1) throw UsageError{"library verify takes no arguments"};
    } else if (action == "edit") {
        o.action = LibraryAction::Edit;
        for (std::size_t i = 1; i < args.size(); ++i) {
            const std::string& a = args[i];
            // Adds one edit of the given kind. It captures i by reference, so reading the value
            // also moves the loop past it. Edits of the same kind are all kept, one after the
            // other.
            auto edit = [&](Edit::Kind kind) {
                Edit e{kind, 0, value_of(args, i), 0};
                // parse_decimal fills e.hours, so it has to come first in the || chain. !(e.hours
                // > 0) refuses not-a-number as well as 0 and negative values; 1e6 itself still
                // passes.
                if ((kind == Edit::Kind::FluoManual || kind == Edit::Kind::AbsManual) &&
                    (!parse_decimal(e.text, e.hours) || !(e.hours > 0) || e.hours > 1e6))
                    throw UsageError{a + ": HOURS must be a number greater than 0"};
                if (kind == Edit::Kind::Label && e.text.empty())
                    throw UsageError{"--label: the label must not be empty"};
                if (kind == Edit::Kind::Calibration && e.text.empty())
                    throw UsageError{"--calibration: the calibration code must not be empty"};
                o.edits.push_back(std::move(e));
            };
            // Options are tested first and what is left must be the dataset ID. A second ID is an
            // error, because edit_id is then no longer 0.
            if (a == "--label")
                edit(Edit::Kind::Label);
            else if (a == "--calibration")
                edit(Edit::Kind::Calibration);
            else if (a == "--fluo-manual")
                edit(Edit::Kind::FluoManual);
            else if (a == "--abs-manual")
                edit(Edit::Kind::AbsManual);
            else if (a == "--reason")
                o.reason = reason_of(value_of(args, i));
            else if (!a.empty() && a[0] == '-')
                throw UsageError{"unknown option " + a};
            else if (o.edit_id != 0)
                throw UsageError{"library edit takes one dataset ID"};
            else
                o.edit_id = id_of(a);
        }
        if (o.edit_id == 0) throw UsageError{"library edit needs a dataset ID"};
        if (o.edits.empty())
            throw UsageError{
                "library edit needs --label, --calibration, --fluo-manual or --abs-manual"};
    } else if (action == "settings") {
        o.action = LibraryAction::Settings;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--ask-for-reason") {
                const std::string& v = value_of(args, i);
                if (v != "yes" && v != "no") throw UsageError{"--ask-for-reason takes yes or no"};
                // The optional keeps "no" apart from "not given": without the option it stays
                // empty.
                o.ask_for_reason = v == "yes";
            } else if (args[i] == "--reason") {
                o.reason = reason_of(value_of(args, i));
            } else {
                throw UsageError{"unknown option " + args[i]};
            }
        }
    } else if (action == "limits") {
        o.action = LibraryAction::Limits;
        // Drops the word "limits", so that parse_limits_args finds its own action first; with
        // nothing left it falls back to list.
        o.limits = parse_limits_args({args.begin() + 1, args.end()});
    } else if (action == "sync" || action == "status" || action == "copy") {
        o.action = action == "sync"     ? LibraryAction::Sync
                   : action == "status" ? LibraryAction::Status
                                        : LibraryAction::Copy;
        // The three actions share one loop and differ in the name of their single option and in
        // whether it is required: copy must have --to, while sync and status accept a missing
        // --library and leave server empty.
        const std::string option = action == "copy" ? "--to" : "--library";
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] != option) throw UsageError{"unknown option " + args[i]};
            o.server = value_of(args, i);
            if (o.server.empty()) throw UsageError{option + " takes a URI"};
        }
        if (action == "copy" && o.server.empty())
            throw UsageError{"library copy needs --to URI (a new lab-library server)"};
    } else {
        throw UsageError{
            "library needs import, list, export, history, verify, edit, settings, limits, sync, "
            "status or copy, got " +
            action};
    }
    return o;
}

}  // namespace nivaro::cli
