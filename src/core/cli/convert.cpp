#include "core/cli/convert.hpp"

#include <filesystem>
#include <ostream>
#include <set>

#include "core/model/calibration.hpp"
#include "core/model/number_format.hpp"
#include "core/model/series.hpp"
#include "core/model/series_queries.hpp"
#include "core/model/summary.hpp"
#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"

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

std::string apply_calibration(Header& h, const Edit& e) {
    const CalibrationRow* own = own_calibration(h);
    std::vector<std::string> choices;
    if (own)
        choices = filter_calib_list(number_or(h, key::kIncubatorVersion, 0.0), own->calib_type);
    bool allowed = false;
    for (const auto& c : choices) allowed = allowed || code_of_choice(c) == e.text;
    if (!allowed)
        return "--calibration " + std::to_string(e.dataset) + "=" + e.text +
               ": not a choice for this dataset; allowed codes: " + join_codes(choices);
    if (own && own->code == e.text)
        h.insert_or_assign(std::string(key::kCalibrationEdit), std::string());
    else
        h.insert_or_assign(std::string(key::kCalibrationEdit), e.text);
    return {};
}

std::string apply_manual(Header& h, const Rows& rows, const Edit& e) {
    const bool fluo = e.kind == Edit::Kind::FluoManual;
    Summary sum = format_dataset_header(h, count_floor_of(h));
    if (!(fluo ? sum.fluo_button_enabled : sum.abs_button_enabled))
        return std::string(fluo ? "--fluo-manual " : "--abs-manual ") +
               std::to_string(e.dataset) +
               ": this dataset has no manual detection for that signal";
    SampleSeries s = derive_series(h, rows);
    double t = get_closest_point_x(s.l_elapsed_r, e.hours);
    set_manual_time(h, fluo ? key::kFluoManual : key::kAbsManual, t);
    return {};
}

}  // namespace

std::string apply_edits(DatasetStore& store, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) {
        if (e.dataset < 1 || e.dataset > store.size())
            return "dataset " + std::to_string(e.dataset) + " does not exist (the download has " +
                   std::to_string(store.size()) + ")";
        Header& h = store.header[e.dataset - 1];
        std::string why;
        switch (e.kind) {
            case Edit::Kind::Label:
                h.insert_or_assign(std::string(key::kLabel), e.text);
                break;
            case Edit::Kind::Calibration:
                why = apply_calibration(h, e);
                break;
            case Edit::Kind::FluoManual:
            case Edit::Kind::AbsManual:
                why = apply_manual(h, store.dataset[e.dataset - 1], e);
                break;
        }
        if (!why.empty()) return why;
    }
    return {};
}

std::string dataset_csv(const DatasetStore& store, std::size_t index, std::ostream& notes) {
    const Header& h = store.header[index];
    SampleSeries s = derive_series(h, store.dataset[index]);
    const std::string prefix = "dataset " + std::to_string(index + 1) + ": ";
    if (s.firmware_missing) notes << prefix << kNoteFirmwareMissing << '\n';
    if (s.abs_failures > 0)
        notes << prefix << kNoteAbsMissing << " (" << s.abs_failures << " samples)\n";
    Summary sum = format_dataset_header(h, count_floor_of(h));
    const bool tilt = csv_has_tilt_column(h);
    if (!tilt) notes << prefix << kNoteNoTiltColumn << '\n';
    return csv_text(sum.lines, s, tilt);
}

std::vector<std::string> csv_file_names(const DatasetStore& store) {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (std::size_t i = 0; i < store.size(); ++i) {
        std::string name = format_filename(store.header[i], "csv");
        if (!seen.insert(name).second) {
            name = with_dataset_number(name, i + 1);
            seen.insert(name);
        }
        names.push_back(name);
    }
    return names;
}

ExportResult export_files(const DatasetStore& store, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err) {
    ExportResult result;
    namespace fs = std::filesystem;
    if (store.size() == 0) {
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
        csv_names = csv_file_names(store);
        for (const auto& n : csv_names) paths.push_back((fs::path(options.out_dir) / n).string());
    }
    std::string pdf_path;
    if (options.pdf) {
        pdf_path = (fs::path(options.out_dir) / format_all_filename(store.header[0])).string();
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
    for (std::size_t i = 0; options.csv && i < store.size(); ++i) {
        std::string text = dataset_csv(store, i, err);
        if (std::string why = write_file_atomically(paths[i], text); !why.empty()) {
            err << "cannot write " << paths[i] << ": " << why << '\n';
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
        std::string bytes = pdf(store);
        if (bytes.empty()) {
            err << "the PDF report could not be drawn\n";
            result.exit_code = 1;
            return result;
        }
        if (std::string why = write_file_atomically(pdf_path, bytes); !why.empty()) {
            err << "cannot write " << pdf_path << ": " << why << '\n';
            result.exit_code = 1;
            return result;
        }
        out << pdf_path << '\n';
        result.written.push_back(pdf_path);
    }
    return result;
}

}  // namespace nivaro::cli
