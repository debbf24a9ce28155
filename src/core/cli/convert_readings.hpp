// `convert` of a capture file in two readings, so that memory does not grow with the download:
// the first names the files and checks the edits, the second hands each dataset to the export
// as it closes.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/cli/convert.hpp"
#include "core/link/download_file.hpp"

namespace nivaro::cli {

struct FirstReading {
    DownloadFile file;                    // the problem, stats and journal problem; no dataset
    std::vector<std::string> flaw_notes;  // of every dataset, in download order
    std::string edit_refusal;             // as apply_edits tells it; empty when all apply
    DatasetPass pass;                     // for_each reads the capture again
};

// Reads `capture` once: the counts, the flaw notes, the edits tried on the datasets they name
// and the file names, keeping no samples. pass.for_each then replays it again with the edits
// applied; it stops with a reason when the capture no longer gives the same datasets.
FirstReading read_for_export(const std::string& capture, const ExportOptions& options);

}  // namespace nivaro::cli
