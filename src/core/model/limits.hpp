// The lab's limits and the judgement of a dataset's counts against them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/dataset.hpp"
#include "core/model/summary.hpp"

namespace nivaro {

// The counts a lab sets limits for, in the order of a limit's levels.
enum class CountKind { EColi, Coliforms, Enterococci };
inline constexpr std::array<CountKind, 3> kCountKinds{CountKind::EColi, CountKind::Coliforms,
                                                      CountKind::Enterococci};
// "E. coli", "total coliforms", "enterococci"
std::string_view count_kind_name(CountKind kind);
// The count a result line's unit reports ("E.Coli/100mL" → EColi); nothing for another unit.
std::optional<CountKind> count_kind_of_unit(std::string_view unit);

// One count's levels per 100 mL; either may be unset.
struct CountLevels {
    std::optional<double> action;
    std::optional<double> limit;
    friend bool operator==(const CountLevels&, const CountLevels&) = default;
};

struct Limit {
    std::string name;          // "Drinking water"
    std::string type;          // the measurement type it applies to: "E.Coli TC Fresh Water"
    std::string label_prefix;  // only datasets whose label starts with it; empty: every label
    std::array<CountLevels, 3> levels;  // by CountKind

    const CountLevels& of(CountKind kind) const { return levels[static_cast<int>(kind)]; }
    CountLevels& of(CountKind kind) { return levels[static_cast<int>(kind)]; }
    friend bool operator==(const Limit&, const Limit&) = default;
};

// A level as a lab writes it: "0", "500", "2.5".
std::string level_text(double level);

// A limit in one line, for its history: "E.Coli TC Fresh Water; labels DW-; E. coli: limit 0;
// total coliforms: action level 5, limit 10".
std::string describe_limit(const Limit& limit);

// Ordered from good to bad, so the worst of several is the largest.
enum class Judgement { NotJudged, Within, AtAction, OverLimit };

// A count as a result line or a table cell shows it.
struct ShownCount {
    CountKind kind;
    std::string count;          // "3.7e+06", "1"; "N/A" or another text is no count
    bool not_detected = false;  // shown as "≤ <count>"
};
// A table cell's count ("3.7e+06", "≤ 1") of `kind`; nothing for an empty cell.
std::optional<ShownCount> shown_count(CountKind kind, std::string_view cell);

// The judgement of one count as its result line shows it. The count is judged as printed (a
// count below the count floor as the floor's text shows it). A non-detect ("≤ N") is within
// any level of N or more, and "≤ 1" (nothing in the whole 100 mL) within any level; a higher
// floor above a level cannot be shown within, so it is judged over the limit (or at the action
// level) as N would be. Equal to the limit is within it; equal to the action level is at it.
Judgement judge_count(const ShownCount& count, const CountLevels& levels);

// The first of `limits` (in their order) that applies to a dataset of measurement type `type`
// and label `label`; nullptr when none does.
const Limit* applicable_limit(const std::vector<Limit>& limits, std::string_view type,
                              std::string_view label);

struct CountJudgement {
    ShownCount shown;
    Judgement judgement = Judgement::NotJudged;
};

struct DatasetJudgement {
    const Limit* limit = nullptr;  // nullptr: no limit applies, nothing judged
    std::vector<CountJudgement> counts;
    Judgement worst = Judgement::NotJudged;
};

// Each count of the dataset's result lines judged against the limit that applies to it (its
// effective measurement type, its label); counts use `count_floor` as the summary does.
DatasetJudgement judge_dataset(const Header& h, int count_floor, const std::vector<Limit>& limits);
// The same for counts already shown, of a dataset of measurement type `type` and label `label`
// (a library's list, which keeps what the summary shows).
DatasetJudgement judge_counts(std::string_view type, std::string_view label,
                              const std::vector<ShownCount>& counts,
                              const std::vector<Limit>& limits);

// "within the limit", "at or above the action level", "over the limit", "not judged"
std::string_view judgement_name(Judgement judgement);
// The result box's words for a judged dataset: "over the limit (Drinking water: 0 per 100 mL)";
// empty when nothing was judged. Names the level reached (the limit, else the action level).
std::string judgement_text(const DatasetJudgement& judged);

}  // namespace nivaro
