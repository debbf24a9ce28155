/*
 * Judges a library entry from its stored count texts, without loading the dataset.
 */
#include "core/library/entry_judgement.hpp"

namespace nivaro::library {

DatasetJudgement judge_entry(const Entry& entry, const std::vector<Limit>& limits) {
    std::vector<ShownCount> counts;
    const std::pair<CountKind, const std::string*> cells[] = {
        {CountKind::EColi, &entry.ecoli_count},
        {CountKind::Coliforms, &entry.tc_count},
        {CountKind::Enterococci, &entry.entero_count}};
    // A cell that shown_count reads no count from is left out of the judgement.
    for (const auto& [kind, cell] : cells)
        if (auto shown = shown_count(kind, *cell)) counts.push_back(std::move(*shown));
    return judge_counts(entry.type, entry.label, counts, limits);
}

std::optional<ShownCount> first_count(const std::string& ecoli, const std::string& tc,
                                      const std::string& entero) {
    // The first cell with text decides: if shown_count cannot read it, the result is nothing, and
    // the next cell is not tried.
    if (!ecoli.empty()) return shown_count(CountKind::EColi, ecoli);
    if (!entero.empty()) return shown_count(CountKind::Enterococci, entero);
    return shown_count(CountKind::Coliforms, tc);
}

}  // namespace nivaro::library
