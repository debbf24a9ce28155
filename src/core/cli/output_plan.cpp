#include "core/cli/output_plan.hpp"

#include <filesystem>

#include "core/cli/printable.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/output_names.hpp"

namespace nivaro::cli {

std::vector<PlannedFile> plan_outputs(const std::vector<Dataset>& datasets,
                                      const ExportOptions& options, Notes& notes) {
    using Kind = PlannedFile::Kind;
    std::vector<std::string> wanted;
    std::vector<std::size_t> numbers;
    std::vector<PlannedFile> plan;
    for (std::size_t i = 0; options.csv && i < datasets.size(); ++i) {
        wanted.push_back(format_filename(datasets[i].header, "csv"));
        numbers.push_back(i + 1);
        plan.push_back({Kind::DatasetCsv, i, {}});
    }
    if (options.pdf && !datasets.empty()) {
        wanted.push_back(format_all_filename(datasets.front().header));
        numbers.push_back(2);
        plan.push_back({Kind::Report, std::nullopt, {}});
    }
    if (options.table && !datasets.empty()) {
        wanted.push_back(format_results_filename(datasets.front().header));
        numbers.push_back(2);
        plan.push_back({Kind::ResultsTable, std::nullopt, {}});
    }
    const std::vector<OutputName> names = unique_file_names(wanted, numbers);
    for (std::size_t i = 0; i < names.size(); ++i) {
        PlannedFile& file = plan[i];
        if (names[i].shortened)
            notes.note((file.kind == Kind::DatasetCsv
                            ? "dataset " + std::to_string(*file.dataset + 1)
                        : file.kind == Kind::Report ? std::string("the report")
                                                    : std::string("the results table")) +
                       ": the file name is too long for the file system, shortened to " +
                       printable(names[i].name));
        file.path = (std::filesystem::path(options.out_dir) / names[i].name).string();
    }
    return plan;
}

std::string check_plan(const std::vector<PlannedFile>& plan, bool force) {
    std::vector<std::string> read_only;
    std::vector<std::string> others;
    for (const PlannedFile& f : plan)
        (is_read_only_file(f.path) ? read_only : others).push_back(f.path);
    std::string why;
    if (!read_only.empty()) {
        why += "these files are read-only and are never replaced:\n";
        for (const auto& p : read_only) why += "  " + printable(p) + '\n';
    }
    const std::vector<std::string> existing =
        force ? std::vector<std::string>{} : existing_paths(others);
    if (!existing.empty()) {
        why += "these files exist already (use --force to replace them):\n";
        for (const auto& p : existing) why += "  " + printable(p) + '\n';
    }
    return why;
}

}  // namespace nivaro::cli
