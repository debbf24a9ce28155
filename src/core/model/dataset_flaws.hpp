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
    // Damaged lines with carriage returns inside but no line feed, many lines arriving as one
    // (carriage returns alone as line ends: a whole dataset may be in one), told apart from
    // damaged_lines; and the bytes of the longest.
    std::size_t unbroken_lines = 0;
    std::size_t unbroken_bytes = 0;

    bool any() const { return damaged_lines > 0 || closing_damaged || unbroken_lines > 0; }
    friend bool operator==(const DatasetFlaws&, const DatasetFlaws&) = default;
};

// The notes on dataset `position` (from 1): "dataset 2: its closing line was damaged; closed
// where the next header began", "dataset 2: 1 damaged line dropped", "dataset 2: a line of
// 1412 bytes without line feeds dropped (carriage returns only?)". None without flaws.
std::vector<std::string> flaw_notes(std::size_t position, const DatasetFlaws& flaws);
// The same of a dataset alone, in one text: "1 damaged line dropped"; empty without flaws.
std::string flaws_text(const DatasetFlaws& flaws);

}  // namespace nivaro
