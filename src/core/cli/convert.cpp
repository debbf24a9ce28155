#include "core/cli/convert.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <set>

#include "core/model/calibration.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/model/number_format.hpp"
#include "core/model/series.hpp"
#include "core/model/series_queries.hpp"
#include "core/model/summary.hpp"
#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/file_writer.hpp"

namespace nivaro::cli {

namespace {

std::string join_codes(const std::vector<std::string>& labels) {
    std::string s;
    for (const auto& l : labels) {
        if (!s.empty()) s += ", ";
        s += code_of_choice(l);
    }
    return s.empty() ? "none" : s;
}

std::string dataset_text(const Edit& e) {
    return std::to_string(e.dataset);
}

// One edit of one dataset; an empty text, or why it is refused.
std::string apply_one(Dataset& d, const Edit& e, Notes& notes) {
    Header& h = d.header;
    switch (e.kind) {
        case Edit::Kind::Label:
            if (const std::optional<UserEdit> edit = label_edit(e.text))
                apply_edit(h, *edit);
            else
                notes.note("--label " + dataset_text(e) + "=: an empty label changes nothing");
            return {};
        case Edit::Kind::Calibration: {
            const std::vector<std::string> choices = calibration_choices(h);
            const std::optional<std::string> choice = choice_with_code(choices, e.text);
            if (!choice)
                return "--calibration " + dataset_text(e) + "=" + e.text +
                       ": not a choice for this dataset; allowed codes: " + join_codes(choices);
            apply_edit(h, calibration_edit(h, *choice));
            return {};
        }
        case Edit::Kind::FluoManual:
        case Edit::Kind::AbsManual: {
            const bool fluo = e.kind == Edit::Kind::FluoManual;
            const SignalKind signal = fluo ? SignalKind::Fluorescence : SignalKind::Absorbance;
            if (!manual_detection_available(h, signal))
                return std::string(fluo ? "--fluo-manual " : "--abs-manual ") + dataset_text(e) +
                       ": this dataset has no manual detection for that signal";
            const SampleSeries s = derive_series(h, d.rows);
            apply_edit(h, manual_detection_edit(signal, s.l_elapsed_r, e.hours));
            return {};
        }
    }
    return {};
}

}  // namespace

std::string apply_edits(std::vector<Dataset>& datasets, const std::vector<Edit>& edits,
                        Notes& notes) {
    for (const Edit& e : edits) {
        if (e.dataset < 1 || e.dataset > datasets.size())
            return "dataset " + std::to_string(e.dataset) + " does not exist (the download has " +
                   std::to_string(datasets.size()) + ")";
        if (std::string why = apply_one(datasets[e.dataset - 1], e, notes); !why.empty())
            return why;
    }
    return {};
}

std::string dataset_csv(const Dataset& d, std::size_t index, Notes& notes) {
    const Header& h = d.header;
    SampleSeries s = derive_series(h, d.rows);
    const std::string prefix = "dataset " + std::to_string(index + 1) + ": ";
    if (s.firmware_missing) notes.note(prefix + kNoteFirmwareMissing);
    if (s.abs_failures > 0)
        notes.note(prefix + kNoteAbsMissing + " (" + std::to_string(s.abs_failures) + " samples)");
    Summary sum = format_dataset_header(h, count_floor_of(h));
    const bool tilt = csv_has_tilt_column(h);
    if (!tilt) notes.note(prefix + kNoteNoTiltColumn);
    return csv_text(sum.lines, s, tilt);
}

std::vector<std::string> csv_file_names(const std::vector<Dataset>& datasets) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < datasets.size(); ++i) {
        std::string name = format_filename(datasets[i].header, "csv");
        if (!seen.insert(name).second) {
            name = with_dataset_number(name, i + 1);
            seen.insert(name);
        }
        names.push_back(name);
    }
    return names;
}

ExportResult export_files(const std::vector<Dataset>& datasets, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err) {
    ExportResult result;
    namespace fs = std::filesystem;
    StreamNotes notes(err);
    if (datasets.empty()) {
        err << "no dataset in the download: nothing to export\n";
        result.exit_code = 1;
        return result;
    }
    if (std::string why = ensure_directory(options.out_dir); !why.empty()) {
        err << "cannot create the folder " << options.out_dir << ": " << why << '\n';
        result.exit_code = 1;
        return result;
    }
    std::vector<std::string> paths;
    std::vector<std::string> csv_names;
    if (options.csv) {
        csv_names = csv_file_names(datasets);
        for (const auto& n : csv_names) paths.push_back((fs::path(options.out_dir) / n).string());
    }
    std::string pdf_path;
    if (options.pdf) {
        pdf_path =
            (fs::path(options.out_dir) / format_all_filename(datasets.front().header)).string();
        paths.push_back(pdf_path);
    }
    if (!options.force) {
        std::vector<std::string> existing = existing_paths(paths);
        if (!existing.empty()) {
            err << "these files exist already (use --force to replace them):\n";
            for (const auto& p : existing) err << "  " << p << '\n';
            result.exit_code = 1;
            return result;
        }
    }
    for (std::size_t i = 0; options.csv && i < datasets.size(); ++i) {
        std::string text = dataset_csv(datasets[i], i, notes);
        if (WriteResult w = write_file_atomically(paths[i], text, options.force); !w.written()) {
            err << "cannot write " << paths[i] << ": " << w.reason << '\n';
            result.exit_code = 1;
            return result;
        }
        out << paths[i] << '\n';
        result.written.push_back(paths[i]);
    }
    if (options.pdf) {
        if (!pdf) {
            err << "this build cannot draw PDF reports\n";
            result.exit_code = 1;
            return result;
        }
        std::string bytes = pdf(datasets, notes);
        if (bytes.empty()) {
            err << "the PDF report could not be drawn\n";
            result.exit_code = 1;
            return result;
        }
        if (WriteResult w = write_file_atomically(pdf_path, bytes, options.force); !w.written()) {
            err << "cannot write " << pdf_path << ": " << w.reason << '\n';
            result.exit_code = 1;
            return result;
        }
        out << pdf_path << '\n';
        result.written.push_back(pdf_path);
    }
    return result;
}

}  // namespace nivaro::cli
