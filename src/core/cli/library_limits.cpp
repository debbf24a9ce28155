/*
 * Reads and runs the limits commands. parse_limits_args turns the words after "limits" into a
 * LimitsOptions and throws UsageError on a bad command line, so a limit to be set has passed
 * limit_problem before run_limits hands it to the library. Listing changes nothing; setting and
 * removing first obtain a reason, which goes into the stamp given to the library with the change.
 */
#include "core/cli/library_limits.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/cli/cli_args.hpp"
#include "core/cli/library_audit.hpp"
#include "core/cli/printable.hpp"
#include "core/model/limit_checks.hpp"

namespace nivaro::cli {

namespace {

// One command-line option for a level: the count it concerns and, as a pointer to member, whether
// it fills the limit or the action level of that count.
struct LevelOption {
    std::string_view name;
    CountKind kind;
    std::optional<double> CountLevels::*level;
};

// parse_limits_args finds level options by searching this table, so a further one needs a row here
// and no new branch there.
constexpr std::array<LevelOption, 6> kLevelOptions{{
    {"--ecoli", CountKind::EColi, &CountLevels::limit},
    {"--coliforms", CountKind::Coliforms, &CountLevels::limit},
    {"--enterococci", CountKind::Enterococci, &CountLevels::limit},
    {"--action-ecoli", CountKind::EColi, &CountLevels::action},
    {"--action-coliforms", CountKind::Coliforms, &CountLevels::action},
    {"--action-enterococci", CountKind::Enterococci, &CountLevels::action},
}};

// A level per 100 mL, as the Limits dialog takes it too.
double level_value(const std::string& option, const std::string& text) {
    const std::optional<double> value = parse_level(text);
    if (!value) throw UsageError{option + " " + std::string(kLevelRule)};
    return *value;
}

std::string known_types() {
    std::string text;
    for (const std::string& type : limit_types()) text += (text.empty() ? "" : ", ") + type;
    return text;
}

// Prints nothing for a count with neither level. The comma joins the two levels and is left out
// when one stands alone.
void print_levels(std::ostream& out, CountKind kind, const CountLevels& levels) {
    if (!levels.action && !levels.limit) return;
    out << "  " << count_kind_name(kind) << ':';
    if (levels.action) out << " action level " << level_text(*levels.action);
    if (levels.action && levels.limit) out << ',';
    if (levels.limit) out << " limit " << level_text(*levels.limit);
    out << " per 100 mL\n";
}

}  // namespace

LimitsOptions parse_limits_args(const std::vector<std::string>& args) {
    LimitsOptions o;
    const std::string action = args.empty() ? "list" : args[0];
    if (action == "list") {
        if (args.size() > 1) throw UsageError{"library limits list takes no options"};
        return o;
    }
    if (action != "set" && action != "remove")
        throw UsageError{"library limits needs list, set or remove, got " + action};
    // A leading '-' is refused so that a forgotten NAME does not turn the next option into one:
    // "set --type X" is an error, not a limit named --type.
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-')
        throw UsageError{"library limits " + action + " needs a NAME"};
    o.limit.name = args[1];
    if (action == "remove") {
        for (std::size_t i = 2; i < args.size(); ++i) {
            // The loop counts on value_of to move i on to the option's value; otherwise the next
            // round would reject that value as an unknown option.
            if (args[i] != "--reason") throw UsageError{"unknown option " + args[i]};
            o.reason = value_of(args, i);
        }
        o.action = LimitsAction::Remove;
        return o;
    }
    o.action = LimitsAction::Set;
    bool any_level = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--type") {
            o.limit.type = value_of(args, i);
            continue;
        }
        if (a == "--labels") {
            o.limit.label_prefix = value_of(args, i);
            continue;
        }
        if (a == "--reason") {
            o.reason = value_of(args, i);
            continue;
        }
        bool taken = false;
        for (const LevelOption& option : kLevelOptions) {
            if (a != option.name) continue;
            // For --action-ecoli this writes of(CountKind::EColi).action. The reference a stays on
            // the option's own element of args, so an error still names the option after i has
            // moved. A repeated option replaces the earlier value.
            o.limit.of(option.kind).*option.level = level_value(a, value_of(args, i));
            any_level = taken = true;
        }
        if (!taken) throw UsageError{"unknown option " + a};
    }
    if (o.limit.type.empty()) throw UsageError{"library limits set needs --type TYPE"};
    if (!any_level) throw UsageError{"library limits set needs a limit or an action level"};
    // A type without counts has nothing a level could apply to, so it is refused with the list of
    // known types.
    if (counts_of_type(o.limit.type).empty())
        throw UsageError{"--type takes a measurement type: " + known_types()};
    // Checked after the loop, once the whole limit is known, so the options may come in any order.
    if (std::string problem = limit_problem(o.limit); !problem.empty())
        throw UsageError{std::move(problem)};
    return o;
}

int run_limits(const LimitsOptions& o, library::Library& lib, std::ostream& out,
               std::ostream& err) {
    if (o.action == LimitsAction::List) {
        // In the order they judge: the first that applies to a dataset is its limit.
        for (const Limit& l : lib.limits()) {
            out << printable(l.name) << "\n  type: " << printable(l.type) << '\n';
            if (!l.label_prefix.empty())
                out << "  labels starting with: " << printable(l.label_prefix) << '\n';
            for (CountKind kind : kCountKinds) print_levels(out, kind, l.of(kind));
        }
        // Flushing first brings a failed write into the stream's state, so that it ends as exit
        // status 1.
        out.flush();
        return out ? 0 : 1;
    }
    constexpr const char* me = "nivaro-cli library limits: ";
    const std::optional<std::string> reason = change_reason(o.reason, lib, me, err);
    // No reason ends the command with status 2 before any limit is changed.
    if (!reason) return 2;
    if (o.action == LimitsAction::Set) {
        lib.set_limit(o.limit, library::stamp_now(*reason));
        return 0;
    }
    if (lib.remove_limit(o.limit.name, library::stamp_now(*reason))) return 0;
    err << me << "no limit named " << printable(o.limit.name) << '\n';
    return 1;
}

}  // namespace nivaro::cli
