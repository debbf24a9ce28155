#include "core/model/dataset_flaws.hpp"

#include "core/model/dataset.hpp"

namespace nivaro {

std::vector<std::string> flaw_notes(std::size_t position, const DatasetFlaws& flaws) {
    std::vector<std::string> notes;
    const std::string dataset = "dataset " + std::to_string(position) + ": ";
    if (flaws.closing_damaged)
        notes.push_back(dataset +
                        "its closing line was damaged; closed where the next header began");
    if (flaws.damaged_lines > 0)
        notes.push_back(dataset + std::to_string(flaws.damaged_lines) +
                        (flaws.damaged_lines == 1 ? " damaged line" : " damaged lines") +
                        " dropped");
    return notes;
}

std::vector<std::string> flaw_notes(const std::vector<Dataset>& datasets) {
    std::vector<std::string> notes;
    for (std::size_t i = 0; i < datasets.size(); ++i)
        for (std::string& n : flaw_notes(i + 1, datasets[i].flaws)) notes.push_back(std::move(n));
    return notes;
}

}  // namespace nivaro
