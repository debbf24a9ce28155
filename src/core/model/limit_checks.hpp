// What makes a limit one the lab can set: the rules the window's Limits dialog and
// `nivaro-cli library limits set` both apply.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/limits.hpp"

namespace nivaro {

// A level as typed: a count per 100 mL, 0 or more; nothing for another text.
std::optional<double> parse_level(std::string_view text);
// The words a level that parse_level refuses is refused with, after the field's name.
inline constexpr std::string_view kLevelRule = "takes a count per 100 mL, 0 or more";

// The measurement types a limit can apply to, in calibration order, each once.
std::vector<std::string> limit_types();
// The counts datasets of measurement type `type` report; empty for a type no calibration has.
std::vector<CountKind> counts_of_type(std::string_view type);

// Why `limit` cannot be set, or an empty text: a name and a known measurement type, a level for
// at least one count, only counts the type reports, and no action level above its count's
// limit (an action level warns before the limit is reached).
std::string limit_problem(const Limit& limit);

}  // namespace nivaro
