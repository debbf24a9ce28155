// What went wrong on the way in for one dataset: the lines of it that were dropped as damaged,
// and whether its closing line was lost. The dataset is kept, and these say so everywhere in
// the same words.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace nivaro {

struct DatasetFlaws {
    // Lines dropped as damaged: a sample line with a wrong field count or a field that does
    // not parse (a sample line glued to the next line is one), a header line without ':', a
    // line that is not UTF-8.
    std::size_t damaged_lines = 0;
    // No delimiter line came: it was closed where the next dataset's header began.
    bool closing_damaged = false;

    bool any() const { return damaged_lines > 0 || closing_damaged; }
    friend bool operator==(const DatasetFlaws&, const DatasetFlaws&) = default;
};

// The notes on dataset `position` (from 1): "dataset 2: its closing line was damaged; closed
// where the next header began", "dataset 2: 1 damaged line dropped". None without flaws.
std::vector<std::string> flaw_notes(std::size_t position, const DatasetFlaws& flaws);

}  // namespace nivaro
