// A listed dataset judged against the lab's limits from what the list keeps of its summary.
#pragma once

#include <vector>

#include "core/library/library.hpp"
#include "core/model/limits.hpp"

namespace nivaro::library {

// The same judgement judge_dataset gives the dataset with its edits applied: the entry's
// counts are the texts its summary shows.
DatasetJudgement judge_entry(const Entry& entry, const std::vector<Limit>& limits);

// The count a list sorts by and a trend draws: E. coli, else enterococci, else total coliforms
// (the first a dataset's type reports); nothing when all three cells are empty.
std::optional<ShownCount> first_count(const std::string& ecoli, const std::string& tc,
                                      const std::string& entero);

}  // namespace nivaro::library
