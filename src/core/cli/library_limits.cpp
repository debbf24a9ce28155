#include "core/cli/library_limits.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/cli/cli_args.hpp"
#include "core/cli/printable.hpp"
#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"

namespace nivaro::cli {

namespace {

struct LevelOption {
    std::string_view name;
    CountKind kind;
    std::optional<double> CountLevels::*level;
};

constexpr std::array<LevelOption, 6> kLevelOptions{{
    {"--ecoli", CountKind::EColi, &CountLevels::limit},
    {"--coliforms", CountKind::Coliforms, &CountLevels::limit},
    {"--enterococci", CountKind::Enterococci, &CountLevels::limit},
    {"--action-ecoli", CountKind::EColi, &CountLevels::action},
    {"--action-coliforms", CountKind::Coliforms, &CountLevels::action},
    {"--action-enterococci", CountKind::Enterococci, &CountLevels::action},
}};

// A level per 100 mL: a number of 0 or more.
double level_value(const std::string& option, const std::string& text) {
    double value = 0;
    if (!parse_decimal(text, value) || !(value >= 0) || value > 1e15)
        throw UsageError{option + " takes a count per 100 mL, 0 or more"};
    return value;
}

// The counts datasets of measurement type `type` report; empty for a type no calibration has.
std::vector<CountKind> counts_of_type(std::string_view type) {
    for (const CalibrationRow& row : CALIBRATION) {
        if (row.measurement_type != type) continue;
        std::vector<CountKind> kinds;
        if (const MeasurementType* t = find_type(row.calib_type))
            for (std::string_view unit : {t->unit_fluo, t->unit_abs})
                if (auto kind = count_kind_of_unit(unit)) kinds.push_back(*kind);
        return kinds;
    }
    return {};
}

std::string known_types() {
    std::string text;
    for (const CalibrationRow& row : CALIBRATION) {
        if (text.find(row.measurement_type) != std::string::npos) continue;
        if (!text.empty()) text += ", ";
        text += row.measurement_type;
    }
    return text;
}

void check_levels_fit_type(const Limit& limit) {
    const std::vector<CountKind> reported = counts_of_type(limit.type);
    if (reported.empty()) throw UsageError{"--type takes a measurement type: " + known_types()};
    for (CountKind kind : kCountKinds) {
        const CountLevels& levels = limit.of(kind);
        if ((levels.limit || levels.action) &&
            std::find(reported.begin(), reported.end(), kind) == reported.end())
            throw UsageError{limit.type + " reports no " + std::string(count_kind_name(kind))};
    }
}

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
    if (args.size() < 2 || args[1].empty() || args[1][0] == '-')
        throw UsageError{"library limits " + action + " needs a NAME"};
    o.limit.name = args[1];
    if (action == "remove") {
        if (args.size() > 2) throw UsageError{"library limits remove takes only a NAME"};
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
        bool taken = false;
        for (const LevelOption& option : kLevelOptions) {
            if (a != option.name) continue;
            o.limit.of(option.kind).*option.level = level_value(a, value_of(args, i));
            any_level = taken = true;
        }
        if (!taken) throw UsageError{"unknown option " + a};
    }
    if (o.limit.type.empty()) throw UsageError{"library limits set needs --type TYPE"};
    if (!any_level) throw UsageError{"library limits set needs a limit or an action level"};
    check_levels_fit_type(o.limit);
    return o;
}

int run_limits(const LimitsOptions& o, library::Library& lib, std::ostream& out,
               std::ostream& err) {
    switch (o.action) {
        case LimitsAction::List:
            // In the order they judge: the first that applies to a dataset is its limit.
            for (const Limit& l : lib.limits()) {
                out << printable(l.name) << "\n  type: " << printable(l.type) << '\n';
                if (!l.label_prefix.empty())
                    out << "  labels starting with: " << printable(l.label_prefix) << '\n';
                for (CountKind kind : kCountKinds) print_levels(out, kind, l.of(kind));
            }
            out.flush();
            return out ? 0 : 1;
        case LimitsAction::Set:
            lib.set_limit(o.limit);
            return 0;
        case LimitsAction::Remove:
            if (lib.remove_limit(o.limit.name)) return 0;
            err << "nivaro-cli library limits: no limit named " << printable(o.limit.name) << '\n';
            return 1;
    }
    return 2;
}

}  // namespace nivaro::cli
