// `nivaro-cli library limits list|set|remove`: the lab's limits without the window.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "core/library/library.hpp"

namespace nivaro::cli {

enum class LimitsAction { List, Set, Remove };

struct LimitsOptions {
    LimitsAction action = LimitsAction::List;
    Limit limit;  // set: the whole limit; remove: its name
};

// `args` after "limits". Throws UsageError.
LimitsOptions parse_limits_args(const std::vector<std::string>& args);

// Lists, sets or removes; the exit status (1: no limit of that name to remove).
int run_limits(const LimitsOptions& o, library::Library& lib, std::ostream& out, std::ostream& err);

}  // namespace nivaro::cli
