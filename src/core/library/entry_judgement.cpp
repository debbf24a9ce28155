#include "core/library/entry_judgement.hpp"

namespace nivaro::library {

DatasetJudgement judge_entry(const Entry& entry, const std::vector<Limit>& limits) {
    std::vector<ShownCount> counts;
    const std::pair<CountKind, const std::string*> cells[] = {
        {CountKind::EColi, &entry.ecoli_count},
        {CountKind::Coliforms, &entry.tc_count},
        {CountKind::Enterococci, &entry.entero_count}};
    for (const auto& [kind, cell] : cells)
        if (auto shown = shown_count(kind, *cell)) counts.push_back(std::move(*shown));
    return judge_counts(entry.type, entry.label, counts, limits);
}

}  // namespace nivaro::library
