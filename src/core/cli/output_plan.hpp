// The files one export writes, all named before the first is written: names unique within the
// run and fitted to the file system, and checked against what the folder holds.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/model/dataset.hpp"
#include "core/model/notes.hpp"

namespace nivaro::cli {

struct PlannedFile {
    enum class Kind { DatasetCsv, Report, ResultsTable };
    Kind kind = Kind::DatasetCsv;
    std::optional<std::size_t> dataset;  // the dataset of a CSV file (0-based)
    std::string path;                    // options.out_dir / name
};

// One CSV per dataset (with options.csv), in download order, then the report of all datasets
// (with options.pdf), then the results table (with options.table). The results table's name is
// chosen first, so it keeps its name. A name shortened to fit the file system is told in
// `notes`.
std::vector<PlannedFile> plan_outputs(const std::vector<Dataset>& datasets,
                                      const ExportOptions& options, Notes& notes);

// The same from what it needs of the datasets: the name each one's CSV file wants
// (format_filename, in download order; empty without options.csv) and the first dataset's
// header (nullptr when there is none).
std::vector<PlannedFile> plan_outputs(const std::vector<std::string>& csv_names,
                                      std::size_t dataset_count, const Header* first,
                                      const ExportOptions& options, Notes& notes);

// Why the plan cannot be written, or an empty text: names taken by a folder, a device, a FIFO
// or a socket, and read-only files (never replaced, also with `force`), and files that exist
// already (unless `force`), one path a line.
std::string check_plan(const std::vector<PlannedFile>& plan, bool force);

}  // namespace nivaro::cli
