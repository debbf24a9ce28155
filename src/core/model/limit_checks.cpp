/*
 * Checks limits before they are set, using the calibration table as the source of what can be
 * measured. limit_problem asks counts_of_type which counts a type reports, then tests each level
 * that is set against that answer.
 */
#include "core/model/limit_checks.hpp"

#include <algorithm>

#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"

namespace nivaro {

std::optional<double> parse_level(std::string_view text) {
    double value = 0;
    // Written as !(value >= 0) so that NaN, which fails every comparison, is refused too; value <
    // 0 would let it through.
    if (!parse_decimal(text, value) || !(value >= 0) || value > 1e15) return std::nullopt;
    return value;
}

std::vector<std::string> limit_types() {
    std::vector<std::string> types;
    for (const CalibrationRow& row : CALIBRATION)
        if (std::find(types.begin(), types.end(), row.measurement_type) == types.end())
            types.emplace_back(row.measurement_type);
    return types;
}

std::vector<CountKind> counts_of_type(std::string_view type) {
    // The first row of the type decides, and later rows of the same type are not looked at.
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

std::string limit_problem(const Limit& limit) {
    if (limit.name.empty()) return "a limit needs a name";
    const std::vector<CountKind> reported = counts_of_type(limit.type);
    if (reported.empty()) {
        std::string types;
        for (const std::string& t : limit_types()) types += (types.empty() ? "" : ", ") + t;
        return "the type must be a measurement type: " + types;
    }
    bool any_level = false;
    for (CountKind kind : kCountKinds) {
        const CountLevels& levels = limit.of(kind);
        // A count without levels is skipped before the check on reported counts, so an unset level
        // never makes a limit invalid.
        if (!levels.limit && !levels.action) continue;
        any_level = true;
        if (std::find(reported.begin(), reported.end(), kind) == reported.end())
            return limit.type + " reports no " + std::string(count_kind_name(kind));
        // Equal levels pass: action 5 with limit 5 is accepted, action 10 with limit 5 is refused.
        if (levels.action && levels.limit && *levels.action > *levels.limit)
            return "the " + std::string(count_kind_name(kind)) + " action level " +
                   level_text(*levels.action) + " is above its limit " + level_text(*levels.limit);
    }
    if (!any_level) return "a limit needs a limit or an action level";
    return {};
}

}  // namespace nivaro
