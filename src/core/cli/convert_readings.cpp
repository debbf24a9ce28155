#include "core/cli/convert_readings.hpp"

#include <memory>

#include "core/cli/printable.hpp"
#include "core/reports/file_names.hpp"

namespace nivaro::cli {

namespace {

// What apply_edits tells of the first edit that cannot be applied, from the count of datasets
// and each edit's own refusal (an edit of a dataset that exists).
std::string first_refusal(const std::vector<Edit>& edits, std::size_t count,
                          const std::vector<std::string>& refusals) {
    for (std::size_t k = 0; k < edits.size(); ++k) {
        const Edit& e = edits[k];
        if (e.dataset < 1 || e.dataset > count)
            return "dataset " + std::to_string(e.dataset) + " does not exist (the download has " +
                   std::to_string(count) + ")";
        if (!refusals[k].empty()) return refusals[k];
    }
    return {};
}

// What the second reading needs of the first.
struct Named {
    std::map<std::size_t, Header> edited;  // the headers the edits changed, by dataset index
    std::vector<std::string> csv_names;    // format_filename of each dataset, edits applied
};

}  // namespace

FirstReading read_for_export(const std::string& capture, const ExportOptions& options) {
    FirstReading r;
    auto named = std::make_shared<Named>();
    std::vector<std::string> refusals(options.edits.size());
    r.file = read_saved_download(capture, [&](std::size_t i, Dataset&& d) {
        for (std::string& note : flaw_notes(i + 1, d.flaws)) r.flaw_notes.push_back(note);
        // The edits of this dataset in the order given; after a refused one nothing more is
        // exported, so the rest of them do not matter.
        bool edited = false;
        for (std::size_t k = 0; k < options.edits.size(); ++k) {
            if (options.edits[k].dataset != i + 1) continue;
            refusals[k] = apply_edit_to(d, options.edits[k]);
            if (!refusals[k].empty()) break;
            edited = true;
        }
        if (edited) named->edited.emplace(i, d.header);
        named->csv_names.push_back(format_filename(d.header, "csv"));
        if (i == 0) r.pass.first = d.header;
    });
    r.pass.count = r.file.state.size();
    if (options.csv) r.pass.csv_names = named->csv_names;
    r.file.state.clear();
    r.edit_refusal = first_refusal(options.edits, r.pass.count, refusals);

    // The second reading must give the datasets the first one named the files after.
    const std::uint64_t bytes_read = r.file.bytes_read;
    r.pass.for_each = [capture, bytes_read, named = std::shared_ptr<const Named>(named),
                       count = r.pass.count](const auto& each) {
        bool same = true;
        const DownloadFile again = read_saved_download(capture, [&](std::size_t i, Dataset&& d) {
            if (!same) return;
            if (const auto it = named->edited.find(i); it != named->edited.end())
                d.header = it->second;
            same = i < count && format_filename(d.header, "csv") == named->csv_names[i];
            if (same) each(i, d);
        });
        if (again.problem != DownloadFileProblem::None)
            return "cannot read the capture " + printable(capture) +
                   " again: " + download_file_problem_text(again);
        if (!same || again.state.size() != count || again.bytes_read != bytes_read)
            return "the capture " + printable(capture) +
                   " changed while it was converted: the files listed were written from it "
                   "before";
        return std::string();
    };
    return r;
}

}  // namespace nivaro::cli
