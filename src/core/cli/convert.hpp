// The batch side of the downloader: edits and export files for every dataset of a download.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/model/dataset.hpp"
#include "core/model/notes.hpp"

namespace nivaro::cli {

// Applies the edits in the order given, with the window's rules. Returns an empty text, or why
// an edit is refused (a usage error: exit 2).
std::string apply_edits(std::vector<Dataset>& datasets, const std::vector<Edit>& edits);

// One edit of dataset `d` (the one its number names); an empty text, or why it is refused.
std::string apply_edit_to(Dataset& d, const Edit& e);

// The CSV file of dataset `index` (0-based), computed with that dataset selected: its own count
// floor and freshly derived series. Console notes go to `notes`, prefixed with the dataset.
std::string dataset_csv(const Dataset& dataset, std::size_t index, Notes& notes);

// Renders the report of all datasets to PDF bytes (empty on failure, told in the notes); set
// by the program when it can draw charts.
using PdfRenderer = std::function<std::string(const std::vector<Dataset>&, Notes& notes)>;

struct ExportResult {
    int exit_code = 0;
    std::vector<std::string> written;
};

// The datasets of an export as it takes them: what names the files, then each dataset once, in
// download order, with the edits applied (read again from a saved download, or from memory).
struct DatasetPass {
    std::size_t count = 0;
    std::vector<std::string> csv_names;  // format_filename of each dataset (with --csv)
    Header first;                        // the first dataset's header
    // Calls `each(index, dataset)` for every dataset in order. Returns an empty text, or why
    // the datasets could not all be given (the export stops there).
    std::function<std::string(const std::function<void(std::size_t, const Dataset&)>& each)>
        for_each;
    // All datasets at once, when they are in memory (the report draws them together).
    const std::vector<Dataset>* all = nullptr;
};

// Writes the requested files into options.out_dir (plan_outputs names them all first). Refuses,
// with exit 1 and nothing written, existing files without --force and read-only files always.
// Writes the files as one batch (BatchWriter: one flush to the disk for all, then the renames)
// and never over a file created meanwhile unless --force; stops at the first file that cannot
// be written (exit 1), keeping the ones before it. Prints each path once it has its name to
// `out`, escaped with printable(); a failing `out` does not stop the files, it makes the exit
// status 1.
// Removes stale temporary files of an interrupted export from the folder first.
ExportResult export_files(const std::vector<Dataset>& datasets, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err);
// The same, taking the datasets one at a time: only the report needs them all at once.
ExportResult export_files(const DatasetPass& pass, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err);

}  // namespace nivaro::cli
