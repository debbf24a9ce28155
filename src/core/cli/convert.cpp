/*
 * Applies the user's edits to dataset headers and exports datasets as CSV files, one PDF report
 * and one results table. The vector form of export_files wraps its datasets in a DatasetPass and
 * calls the other form, which does the work: it checks, plans the names, walks the datasets once,
 * then commits the batch. The planned order (CSV files, report, table) ties plan indexes to
 * contents, so files must be added in that order. Helpers return an empty string for success and a
 * message for failure.
 */
#include "core/cli/convert.hpp"

#include <optional>
#include <ostream>

#include "core/cli/output_plan.hpp"
#include "core/cli/printable.hpp"
#include "core/model/calibration.hpp"
#include "core/model/dataset_edits.hpp"
#include "core/model/number_format.hpp"
#include "core/model/series.hpp"
#include "core/model/series_queries.hpp"
#include "core/model/summary.hpp"
#include "core/reports/batch_writer.hpp"
#include "core/reports/csv_text.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/results_table.hpp"
#include "core/reports/temp_files.hpp"

namespace nivaro::cli {

namespace {

// An empty list reads as "none", so the refusal message still ends in a word.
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

}  // namespace

// Returns an empty string on success. Each kind is checked before the header is touched, so a
// refused edit leaves the dataset as it was.
std::string apply_edit_to(Dataset& d, const Edit& e) {
    Header& h = d.header;
    switch (e.kind) {
        case Edit::Kind::Label:
            if (std::string why = label_refusal(e.text); !why.empty())
                return "--label " + dataset_text(e) + ": " + why;
            // A label that leads to no edit is still a success; the header then stays unchanged.
            if (const std::optional<UserEdit> edit = label_edit(e.text)) apply_edit(h, *edit);
            return {};
        case Edit::Kind::Calibration: {
            // The choices come from the header as it stands now, including edits applied earlier
            // in the list.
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
            // The series is derived afresh from the current header, because manual_detection_edit
            // needs its time axis along with the typed hours.
            const SampleSeries s = derive_series(h, d.rows);
            apply_edit(h, manual_detection_edit(signal, s.l_elapsed_r, e.hours));
            return {};
        }
    }
    return {};
}

std::string apply_edits(std::vector<Dataset>& datasets, const std::vector<Edit>& edits) {
    for (const Edit& e : edits) {
        // Numbers count from 1: with three datasets 1 to 3 pass. Refusing 0 here also keeps
        // e.dataset - 1 from wrapping around.
        if (e.dataset < 1 || e.dataset > datasets.size())
            return "dataset " + std::to_string(e.dataset) + " does not exist (the download has " +
                   std::to_string(datasets.size()) + ")";
        // The first refusal ends the loop, but edits applied before it stay in the datasets.
        if (std::string why = apply_edit_to(datasets[e.dataset - 1], e); !why.empty()) return why;
    }
    return {};
}

std::string dataset_csv(const Dataset& d, std::size_t index, Notes& notes) {
    const Header& h = d.header;
    SampleSeries s = derive_series(h, d.rows);
    // index counts from 0 while messages count from 1, so index 0 is reported as "dataset 1: ".
    const std::string prefix = "dataset " + std::to_string(index + 1) + ": ";
    if (s.firmware_missing) notes.note(prefix + kNoteFirmwareMissing);
    if (s.abs_failures > 0)
        notes.note(prefix + kNoteAbsMissing + " (" + std::to_string(s.abs_failures) + " samples)");
    Summary sum = format_dataset_header(h, count_floor_of(h));
    const bool tilt = csv_has_tilt_column(h);
    if (!tilt) notes.note(prefix + kNoteNoTiltColumn);
    return csv_text(sum.lines, s, tilt);
}

namespace {

std::string failure_text(const std::string& path, const WriteResult& w) {
    std::string text = "cannot write " + printable(path) + ": ";
    switch (w.outcome) {
        case WriteOutcome::Exists:
            return text + "another program created it meanwhile; it is left as it is";
        case WriteOutcome::PermissionRefused:
            return text + "permission refused (" + w.reason + ")";
        // Written is listed only to cover the enum; callers come here after a failure.
        case WriteOutcome::Written:
        case WriteOutcome::Failed:
            break;
    }
    return text + w.reason;
}

}  // namespace

ExportResult export_files(const std::vector<Dataset>& datasets, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err) {
    DatasetPass pass;
    pass.count = datasets.size();
    // Names are built only for CSV output; without it the list stays empty.
    for (std::size_t i = 0; options.csv && i < datasets.size(); ++i)
        pass.csv_names.push_back(format_filename(datasets[i].header, "csv"));
    if (!datasets.empty()) pass.first = datasets.front().header;
    // The lambda holds a reference, which is enough because the pass is used up before this
    // function returns. Datasets already in memory cannot fail to read, hence the empty string.
    pass.for_each = [&datasets](const auto& each) {
        for (std::size_t i = 0; i < datasets.size(); ++i) each(i, datasets[i]);
        return std::string();
    };
    // Lets the report draw from the caller's vector instead of from copies collected during the
    // pass.
    pass.all = &datasets;
    return export_files(pass, options, pdf, out, err);
}

ExportResult export_files(const DatasetPass& pass, const ExportOptions& options,
                          const PdfRenderer& pdf, std::ostream& out, std::ostream& err) {
    ExportResult result;
    StreamNotes notes(err);
    // This check and the renderer check come before ensure_directory, so an export that cannot
    // start creates no folder.
    if (pass.count == 0) {
        err << "no dataset in the download: nothing to export\n";
        result.exit_code = 1;
        return result;
    }
    if (options.pdf && !pdf) {
        err << "this build cannot draw PDF reports\n";
        result.exit_code = 1;
        return result;
    }
    if (std::string why = ensure_directory(options.out_dir); !why.empty()) {
        err << "cannot create the folder " << printable(options.out_dir) << ": " << why << '\n';
        result.exit_code = 1;
        return result;
    }
    // Cleaning up comes before planning, and the user is told only if something was removed.
    if (const std::size_t stale = remove_stale_temp_files(options.out_dir).size(); stale > 0)
        notes.note("removed " + std::to_string(stale) +
                   " temporary file(s) left by an interrupted export in " +
                   printable(options.out_dir));

    // Every name is chosen and checked before the first file is written.
    const std::vector<PlannedFile> plan =
        plan_outputs(pass.csv_names, pass.count, &pass.first, options, notes);
    if (std::string why = check_plan(plan, options.force); !why.empty()) {
        err << why;
        result.exit_code = 1;
        return result;
    }
    // All files go to the disk together: one flush for the batch (see BatchWriter).
    BatchWriter writer(options.out_dir, options.force, plan.size());
    // The callback cannot break off for_each, so after a failure this flag makes the remaining
    // datasets pass by without work.
    bool stopped = false;
    const auto add = [&](const PlannedFile& file, std::string_view bytes) {
        if (WriteResult w = writer.add(file.path, bytes); !w.written()) {
            err << failure_text(file.path, w) << '\n';
            result.exit_code = 1;
            stopped = true;
        }
    };
    // The plan: the CSV files in download order, then the report, then the results table.
    std::vector<Dataset> report_datasets;  // the report draws them all together
    std::string table = options.table ? results_table_head(options.table_limits()) : std::string();
    const std::string unread = pass.for_each([&](std::size_t i, const Dataset& d) {
        if (stopped) return;
        // The CSV files lead the plan in dataset order, so dataset i belongs to plan[i].
        if (options.csv) add(plan[i], dataset_csv(d, i, notes));
        // Copies are kept only when the pass has no vector of all datasets, as the report needs
        // them together after the walk.
        if (options.pdf && !pass.all) report_datasets.push_back(d);
        if (options.table) table += results_table_line(i + 1, d.header, options.table_limits());
    });
    // A read error is reported only if no write failed first, so one cause is named instead of
    // two.
    if (!stopped && !unread.empty()) {
        err << unread << '\n';
        result.exit_code = 1;
        stopped = true;
    }
    // Index of the first file after the CSV files. With three datasets and all outputs, the report
    // is plan[3] and the table plan[4]; without CSV they are plan[0] and plan[1].
    std::size_t next = options.csv ? pass.count : 0;
    if (!stopped && options.pdf) {
        const std::string bytes = pdf(pass.all ? *pass.all : report_datasets, notes);
        // The copies are no longer needed once the report is drawn, so they go before the files
        // are committed.
        report_datasets = {};
        if (bytes.empty()) {
            err << "the PDF report could not be drawn\n";
            result.exit_code = 1;
            stopped = true;
        } else {
            add(plan[next++], bytes);
        }
    }
    if (!stopped && options.table) add(plan[next], table);
    // The files written before a failure are kept, as they would be one by one.
    const WriteResult committed = writer.commit([&](const std::string& path) {
        // A closed standard output (a reader that went away) must not stop the export.
        out << printable(path) << '\n';
        result.written.push_back(path);
    });
    if (!committed.written()) {
        // The callback adds one path per written file, so their count is also the plan index of
        // the file that failed. With two written, that is plan[2].
        const std::size_t failed = result.written.size();
        err << failure_text(plan[failed].path, committed) << '\n';
        result.exit_code = 1;
    }
    // This also counts planned files that were never added because the export stopped early.
    if (result.written.size() != plan.size())
        err << "stopped after " << result.written.size() << " of " << plan.size()
            << " files; the files listed were written\n";
    out.flush();
    // Checked after the flush, since buffered output may fail only then. The files stay written,
    // but the exit code becomes 1 because the list did not get through.
    if (!out) {
        err << "cannot list the written files on standard output (closed or failed); "
            << result.written.size() << " of " << plan.size() << " files were written\n";
        result.exit_code = 1;
    }
    return result;
}

}  // namespace nivaro::cli
