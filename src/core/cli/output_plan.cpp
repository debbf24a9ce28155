/*
 * Decides which files an export is to write and under which names, and writes nothing itself. The
 * first plan_outputs derives the CSV names from the datasets and hands over to the second, which
 * needs just names, a count and the first header. check_plan then looks at the planned paths on
 * disk and returns all reasons against writing them as one text, empty when there are none.
 */
#include "core/cli/output_plan.hpp"

#include <algorithm>
#include <filesystem>

#include "core/cli/printable.hpp"
#include "core/link/file_kind.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/output_names.hpp"

namespace nivaro::cli {

std::vector<PlannedFile> plan_outputs(const std::vector<Dataset>& datasets,
                                      const ExportOptions& options, Notes& notes) {
    std::vector<std::string> csv_names;
    // options.csv is part of the loop condition, so the list stays empty when no CSV is asked for.
    for (std::size_t i = 0; options.csv && i < datasets.size(); ++i)
        csv_names.push_back(format_filename(datasets[i].header, "csv"));
    // Without datasets there is no header to name the report and the results table after; the null
    // pointer leaves both out of the plan.
    return plan_outputs(csv_names, datasets.size(),
                        datasets.empty() ? nullptr : &datasets.front().header, options, notes);
}

std::vector<PlannedFile> plan_outputs(const std::vector<std::string>& csv_names,
                                      std::size_t dataset_count, const Header* first,
                                      const ExportOptions& options, Notes& notes) {
    using Kind = PlannedFile::Kind;
    // wanted, numbers and plan run in parallel: entry i of each concerns the same file, so they
    // must grow together.
    std::vector<std::string> wanted;
    std::vector<std::size_t> numbers;
    std::vector<PlannedFile> plan;
    for (std::size_t i = 0; options.csv && i < dataset_count; ++i) {
        // With CSV on, csv_names must hold a name for each dataset; at() throws when it is
        // shorter.
        wanted.push_back(csv_names.at(i));
        // Numbers count datasets from 1, while the plan keeps the index from 0.
        numbers.push_back(i + 1);
        plan.push_back({Kind::DatasetCsv, i, {}});
    }
    if (options.pdf && first) {
        wanted.push_back(format_all_filename(*first));
        numbers.push_back(2);
        plan.push_back({Kind::Report, std::nullopt, {}});
    }
    if (options.table && first) {
        wanted.push_back(format_results_filename(*first));
        numbers.push_back(2);
        plan.push_back({Kind::ResultsTable, std::nullopt, {}});
    }
    // The results table is named first: a dataset whose start time is "results" must not take
    // the table's name (it gets the "-N" of a duplicate instead).
    std::vector<std::size_t> order(plan.size());
    // order lists plan positions in the sequence in which they claim their names. With two CSVs,
    // the report and the table at 0, 1, 2, 3 it becomes 3, 0, 1, 2; the stable partition keeps the
    // others in their sequence.
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_partition(order.begin(), order.end(),
                          [&](std::size_t i) { return plan[i].kind == Kind::ResultsTable; });
    std::vector<std::string> wanted_in_order;
    std::vector<std::size_t> numbers_in_order;
    for (std::size_t i : order) {
        wanted_in_order.push_back(wanted[i]);
        numbers_in_order.push_back(numbers[i]);
    }
    const std::vector<OutputName> names_in_order =
        unique_file_names(wanted_in_order, numbers_in_order);
    std::vector<OutputName> names(plan.size());
    // Undoes the reordering: with order 3, 0, 1, 2 the first name goes back to plan entry 3, so
    // the plan itself keeps its sequence.
    for (std::size_t k = 0; k < order.size(); ++k) names[order[k]] = names_in_order[k];
    for (std::size_t i = 0; i < names.size(); ++i) {
        PlannedFile& file = plan[i];
        // The dataset index is read for a CSV alone, since the report and the table have none.
        if (names[i].shortened)
            notes.note((file.kind == Kind::DatasetCsv
                            ? "dataset " + std::to_string(*file.dataset + 1)
                        : file.kind == Kind::Report ? std::string("the report")
                                                    : std::string("the results table")) +
                       ": the file name is too long for the file system, shortened to " +
                       printable(names[i].name));
        file.path = platform::text_of(platform::path_of(options.out_dir) /
                                      platform::path_of(names[i].name));
    }
    return plan;
}

std::string check_plan(const std::vector<PlannedFile>& plan, bool force) {
    std::vector<std::string> read_only;
    std::vector<std::string> not_files;  // a folder, a device, ... in the way: never replaced
    std::vector<std::string> others;
    for (const PlannedFile& f : plan) {
        std::error_code ec;
        // symlink_status does not follow a link, so a link to a folder counts as a link and goes
        // on to the checks below. A path whose status cannot be read goes on to them as well.
        const std::filesystem::file_type type =
            std::filesystem::symlink_status(platform::os_path_of(f.path), ec).type();
        if (!ec && type != std::filesystem::file_type::regular &&
            type != std::filesystem::file_type::symlink &&
            type != std::filesystem::file_type::not_found)
            not_files.push_back(printable(f.path) + " (" + file_kind_text(type) + ")");
        else
            (is_read_only_file(f.path) ? read_only : others).push_back(f.path);
    }
    std::string why;
    if (!not_files.empty()) {
        why += "these names are taken by something that is not a file and is never replaced:\n";
        for (const auto& p : not_files) why += "  " + p + '\n';
    }
    if (!read_only.empty()) {
        why += "these files are read-only and are never replaced:\n";
        for (const auto& p : read_only) why += "  " + printable(p) + '\n';
    }
    // force lifts this check alone; read-only files and things that are not files are still
    // refused. Those are not in others, so no path is listed twice.
    const std::vector<std::string> existing =
        force ? std::vector<std::string>{} : existing_paths(others);
    if (!existing.empty()) {
        why += "these files exist already (use --force to replace them):\n";
        for (const auto& p : existing) why += "  " + printable(p) + '\n';
    }
    return why;
}

}  // namespace nivaro::cli
