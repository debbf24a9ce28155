/*
 * Puts a dataset's flaws into words. One helper makes a phrase for each kind of flaw present, in a
 * fixed order, and the public functions only add a dataset number or join the phrases, so notes
 * and single text keep the same wording.
 */
#include "core/model/dataset_flaws.hpp"

#include "core/model/dataset.hpp"

namespace nivaro {

namespace {

std::vector<std::string> flaw_phrases(const DatasetFlaws& flaws) {
    std::vector<std::string> phrases;
    if (flaws.closing_damaged)
        phrases.push_back("its closing line was damaged; closed where the next header began");
    if (flaws.damaged_lines > 0)
        phrases.push_back(std::to_string(flaws.damaged_lines) +
                          (flaws.damaged_lines == 1 ? " damaged line" : " damaged lines") +
                          " dropped");
    // unbroken_bytes is the longest line's size, hence "up to" for several: one line gives "a line
    // of 1412 bytes", three give "3 lines of up to 1412 bytes".
    if (flaws.unbroken_lines > 0)
        phrases.push_back((flaws.unbroken_lines == 1
                               ? std::string("a line of ")
                               : std::to_string(flaws.unbroken_lines) + " lines of up to ") +
                          std::to_string(flaws.unbroken_bytes) +
                          " bytes without line feeds dropped (carriage returns only?)");
    return phrases;
}

}  // namespace

std::vector<std::string> flaw_notes(std::size_t position, const DatasetFlaws& flaws) {
    std::vector<std::string> notes = flaw_phrases(flaws);
    for (std::string& n : notes) n = "dataset " + std::to_string(position) + ": " + n;
    return notes;
}

std::string flaws_text(const DatasetFlaws& flaws) {
    std::string text;
    for (const std::string& p : flaw_phrases(flaws)) text += (text.empty() ? "" : "; ") + p;
    return text;
}

std::vector<std::string> flaw_notes(const std::vector<Dataset>& datasets) {
    std::vector<std::string> notes;
    // Datasets without flaws add no note but still use up their number, so a note's position
    // matches the download.
    for (std::size_t i = 0; i < datasets.size(); ++i)
        for (std::string& n : flaw_notes(i + 1, datasets[i].flaws)) notes.push_back(std::move(n));
    return notes;
}

}  // namespace nivaro
