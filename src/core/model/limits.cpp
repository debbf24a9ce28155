/*
 * Judges a dataset's counts against the lab's limits and words the outcome. judge_dataset gathers
 * the shown counts from a header and hands them to judge_counts, which picks one limit, judges
 * each count and keeps the worst; judgement_text then turns that result into a message. Counts
 * already held as table cells come in through shown_count and join at judge_counts, so both paths
 * follow the same rules.
 */
#include "core/model/limits.hpp"

#include <algorithm>
#include <cmath>

#include "core/model/number_format.hpp"

namespace nivaro {

std::string level_text(double level) {
    // Whole levels print without decimals, so 500 gives "500", while 2.5 goes through repr. From
    // 1e15 up, whole numbers go through repr too.
    if (std::floor(level) == level && std::fabs(level) < 1e15) return format_fixed0(level);
    return repr(level);
}

std::string describe_limit(const Limit& limit) {
    std::string text = limit.type;
    if (!limit.label_prefix.empty()) text += "; labels " + limit.label_prefix;
    for (CountKind kind : kCountKinds) {
        const CountLevels& levels = limit.of(kind);
        if (!levels.action && !levels.limit) continue;
        text += "; ";
        text += count_kind_name(kind);
        text += ':';
        if (levels.action) text += " action level " + level_text(*levels.action);
        if (levels.action && levels.limit) text += ',';
        if (levels.limit) text += " limit " + level_text(*levels.limit);
    }
    return text;
}

std::string_view count_kind_name(CountKind kind) {
    switch (kind) {
        case CountKind::EColi:
            return "E. coli";
        case CountKind::Coliforms:
            return "total coliforms";
        case CountKind::Enterococci:
            return "enterococci";
    }
    return {};
}

std::optional<CountKind> count_kind_of_unit(std::string_view unit) {
    if (unit == "E.Coli/100mL") return CountKind::EColi;
    if (unit == "Total Coliform/100mL") return CountKind::Coliforms;
    if (unit == "Enterococci/100mL") return CountKind::Enterococci;
    return std::nullopt;
}

std::optional<ShownCount> shown_count(CountKind kind, std::string_view cell) {
    if (cell.empty()) return std::nullopt;
    ShownCount shown{kind, std::string(cell), false};
    // The sign takes three bytes in UTF-8 and the space one; size() counts bytes, so substr
    // removes the whole prefix and "≤ 1" leaves "1".
    constexpr std::string_view kAtMost = "\u2264 ";
    if (cell.starts_with(kAtMost)) {
        shown.count = cell.substr(kAtMost.size());
        shown.not_detected = true;
    }
    return shown;
}

Judgement judge_count(const ShownCount& shown, const CountLevels& levels) {
    if (!levels.limit && !levels.action) return Judgement::NotJudged;
    double count = 0;
    // "N/A" or another text the instrument sent: there is no count to judge.
    if (!parse_decimal(shown.count, count)) return Judgement::NotJudged;
    if (shown.not_detected) {
        // Nothing was found down to the floor: within any level at or above it. "≤ 1" found
        // nothing in the whole 100 mL, which meets even a level of 0. A higher floor (a diluted
        // sample) above a level cannot show the water under it, so the non-detect is judged as
        // the floor would be, on the safe side: over the limit, at the action level.
        constexpr double kWholeSample = 1;
        // An unset level is never exceeded. A non-detect at 10 is over a limit of 0, since 10 > 0
        // and 10 > 1, but within a limit of 10; at 1 the last test fails for any level.
        const auto above = [&](const std::optional<double>& level) {
            return level && count > *level && count > kWholeSample;
        };
        if (above(levels.limit)) return Judgement::OverLimit;
        if (above(levels.action)) return Judgement::AtAction;
        return Judgement::Within;
    }
    // The limit is tested first, because a count above it usually reaches the action level too.
    // With action 5 and limit 10, 12 is over the limit, 10 and 5 are at the action level, and 4 is
    // within.
    if (levels.limit && count > *levels.limit) return Judgement::OverLimit;
    if (levels.action && count >= *levels.action) return Judgement::AtAction;
    return Judgement::Within;
}

const Limit* applicable_limit(const std::vector<Limit>& limits, std::string_view type,
                              std::string_view label) {
    // The first match wins and an empty prefix matches every label, so a limit for labels "DW-"
    // takes effect only if it stands before a general limit of the same type.
    for (const Limit& limit : limits)
        if (limit.type == type && label.starts_with(limit.label_prefix)) return &limit;
    return nullptr;
}

DatasetJudgement judge_counts(std::string_view type, std::string_view label,
                              const std::vector<ShownCount>& counts,
                              const std::vector<Limit>& limits) {
    DatasetJudgement judged;
    // Points into the caller's vector: the result is valid only while limits lives and its
    // elements stay in place.
    judged.limit = applicable_limit(limits, type, label);
    if (!judged.limit) return judged;
    for (const ShownCount& shown : counts) {
        CountJudgement count{shown, judge_count(shown, judged.limit->of(shown.kind))};
        // Relies on the order of the Judgement values. NotJudged is the lowest, so an "N/A" beside
        // a judged count does not change the worst.
        judged.worst = std::max(judged.worst, count.judgement);
        judged.counts.push_back(std::move(count));
    }
    return judged;
}

DatasetJudgement judge_dataset(const Header& h, int count_floor, const std::vector<Limit>& limits) {
    const CalibrationRow* calibration = effective_calibration(h);
    // Without a calibration there is no measurement type to match, so the result has no limit and
    // judgement_text gives an empty text.
    if (!calibration) return {};
    std::vector<ShownCount> counts;
    for (const SignalKind signal : {SignalKind::Fluorescence, SignalKind::Absorbance}) {
        const std::optional<SignalResult> result = signal_result(h, signal, count_floor);
        if (!result) continue;
        // A result whose unit has no CountKind is left out, as no level could apply to it.
        if (const std::optional<CountKind> kind = count_kind_of_unit(result->unit))
            counts.push_back({*kind, result->count, result->at_most});
    }
    return judge_counts(calibration->measurement_type, text_or_empty(h, key::kLabel), counts,
                        limits);
}

std::string_view judgement_name(Judgement judgement) {
    switch (judgement) {
        case Judgement::NotJudged:
            return "not judged";
        case Judgement::Within:
            return "within the limit";
        case Judgement::AtAction:
            return "at or above the action level";
        case Judgement::OverLimit:
            return "over the limit";
    }
    return {};
}

std::string judgement_text(const DatasetJudgement& judged) {
    if (!judged.limit || judged.worst == Judgement::NotJudged) return {};
    std::string text(judgement_name(judged.worst));
    text += " (";
    text += judged.limit->name;
    // In a result from judge_counts the search always succeeds: worst rises above NotJudged only
    // through one of these counts. If several share the worst judgement, the first is named.
    const auto worst =
        std::find_if(judged.counts.begin(), judged.counts.end(),
                     [&](const CountJudgement& c) { return c.judgement == judged.worst; });
    const CountLevels& levels = judged.limit->of(worst->shown.kind);
    const std::optional<double> level =
        judged.worst == Judgement::AtAction ? levels.action : levels.limit;
    // Within names no level, so the text ends after the limit's name, as in "within the limit
    // (Drinking water)".
    if (level && judged.worst != Judgement::Within) {
        text += ": ";
        // The count is named only when there are several to confuse: "over the limit (Drinking
        // water: E. coli 0 per 100 mL)".
        if (judged.counts.size() > 1) {
            text += count_kind_name(worst->shown.kind);
            text += ' ';
        }
        text += level_text(*level);
        text += " per 100 mL";
    }
    text += ')';
    return text;
}

}  // namespace nivaro
