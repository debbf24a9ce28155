// `nivaro-cli library import|list|export|history|verify|edit|settings|limits|sync|status|copy`:
// the lab library without the window.
#include <chrono>
#include <filesystem>
#include <locale>
#include <ostream>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/cli/lab_server_command.hpp"
#include "core/cli/library_audit.hpp"
#include "core/cli/library_edits.hpp"
#include "core/cli/library_options.hpp"
#include "core/cli/listing.hpp"
#include "core/cli/printable.hpp"
#include "core/library/entry_judgement.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/download_file.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/results_table.hpp"

namespace nivaro::cli {

namespace {

namespace fs = std::filesystem;
using library::Entry;

// Tied by position to list_cells and to the indices in print_list. A column put in before the last
// one shown there, Edited at 11, shifts what the table for reading displays.
const std::vector<std::string>& list_columns() {
    static const std::vector<std::string> c = {"Id",
                                               "Serial",
                                               "Start Time",
                                               "Label",
                                               "Type",
                                               "Calibration",
                                               "Fluorescence Detection (h)",
                                               "Absorbance Detection (h)",
                                               "E.Coli/100mL",
                                               "Total Coliform/100mL",
                                               "Enterococci/100mL",
                                               "Edited",
                                               "Source",
                                               "Downloaded"};
    return c;
}

// The id must stay first: the JSON list writes cell 0 as a number and the others as strings.
std::vector<std::string> list_cells(const Entry& e) {
    return {std::to_string(e.id),
            e.serial,
            e.start_time,
            e.label,
            e.type,
            e.calibration,
            e.fluo_detection,
            e.abs_detection,
            e.ecoli_count,
            e.tc_count,
            e.entero_count,
            e.edited ? "yes" : "",
            e.source_file,
            e.downloaded_at};
}

// CSV and JSON carry all the columns and return early; what falls through is the table for
// reading, with a selection of them.
void print_list(const std::vector<Entry>& entries, ListFormat format, std::ostream& out) {
    const auto& head = list_columns();
    if (format == ListFormat::Csv) {
        for (std::size_t i = 0; i < head.size(); ++i) out << (i ? ";" : "") << head[i];
        out << '\n';
        for (const Entry& e : entries) {
            const auto cells = list_cells(e);
            for (std::size_t i = 0; i < cells.size(); ++i)
                out << (i ? ";" : "") << results_table_field(cells[i]);
            out << '\n';
        }
        return;
    }
    if (format == ListFormat::Json) {
        out << "[";
        for (std::size_t r = 0; r < entries.size(); ++r) {
            const auto cells = list_cells(entries[r]);
            out << (r ? ",\n " : "\n ") << "{";
            // Counts and detection times are quoted too, since the entry holds them as text; only
            // the id goes out bare.
            for (std::size_t i = 0; i < cells.size(); ++i)
                out << (i ? ", " : "") << json_string(head[i]) << ": "
                    << (i == 0 ? cells[i] : json_string(cells[i]));
            out << "}";
        }
        out << (entries.empty() ? "]\n" : "\n]\n");
        return;
    }
    // A table for reading: the columns that say most, control characters shown visibly.
    const std::size_t shown[] = {0, 1, 2, 3, 4, 8, 9, 10, 11};
    std::vector<std::vector<std::string>> rows;
    rows.push_back({});
    // The heads are picked with the same indices as the cells below, for example 8 for
    // E.Coli/100mL, so the two can't drift apart.
    for (std::size_t i : shown) rows.back().push_back(head[i]);
    for (const Entry& e : entries) {
        const auto cells = list_cells(e);
        rows.push_back({});
        for (std::size_t i : shown) rows.back().push_back(cells[i]);
    }
    print_text_table(rows, out);
}

// The file's last change as UTC text in whole seconds, or an empty text when the time can't be
// read; the import then goes on without it.
std::string modified_utc(const std::string& path) {
    std::error_code ec;
    const auto t = fs::last_write_time(platform::os_path_of(path), ec);
    if (ec) return {};
    // The file clock may count from another epoch than the system clock, so its value can't be
    // used as Unix time without this conversion.
    const auto sys = std::chrono::file_clock::to_sys(t);
    return library::utc_text(
        std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

// Imports one file; the exit status so far, updated.
int import_file(const std::string& file, library::Library& lib, std::ostream& out,
                std::ostream& err, int status) {
    DownloadFile read = read_download_file(file);
    if (read.problem != DownloadFileProblem::None) {
        err << "nivaro-cli library import: " << printable(file) << " "
            << download_file_problem_text(read) << '\n';
        // Replaces whatever status came before. The caller goes on with the next file, so one
        // unreadable file doesn't stop the import.
        return 1;
    }
    // A problem with the journal is only noted: the datasets are still recorded and the status
    // stays as it was.
    if (!read.journal_problem.empty())
        err << "nivaro-cli library import: "
            << journal_problem_note(printable(journal_path(file)), read.journal_problem) << '\n';
    std::error_code ec;
    const fs::path absolute = fs::absolute(platform::path_of(file), ec);
    // The name is kept whole, so that it still means something from another folder: "x/../run.bin"
    // given in /lab becomes "/lab/run.bin". The ".." is resolved in the text alone, without
    // following links. If no absolute path can be made, the name stays as given.
    const std::string source = ec ? file : platform::text_of(absolute.lexically_normal());
    // Takes the state out of `read`, which must not be used for it afterwards; the statistics read
    // further down are a separate member.
    const std::vector<Dataset> datasets = to_datasets(std::move(read.state));
    for (const std::string& note : flaw_notes(datasets))
        err << "nivaro-cli library import: " << printable(file) << ": " << note << '\n';
    const auto recorded = lib.record(datasets, {source, modified_utc(file)});
    std::size_t fresh = 0;
    // Datasets the library already held are part of the total but not of the new ones, so
    // importing a file again can report 0 new.
    for (const auto& r : recorded) fresh += r.is_new ? 1 : 0;
    out << printable(file) << ": " << recorded.size() << " datasets (" << fresh << " new)\n";
    // What was left out is told as convert tells it, with its exit status.
    if (read.stats.datasets_dropped)
        err << "nivaro-cli library import: " << printable(file) << ": "
            << read.stats.datasets_dropped << " datasets dropped at outages of the link\n";
    if (read.stats.cut_dataset)
        err << "nivaro-cli library import: " << printable(file) << ": " << cut_notice(read.stats)
            << '\n';
    // Only a clean status is replaced, so a failure outranks dropped datasets in either order: an
    // unreadable file before this one keeps its 1, and one after it sets 1.
    if (status == 0 && (read.stats.datasets_dropped || read.stats.cut_dataset))
        status = kExitDatasetDropped;
    return status;
}

// Many files go into the library in one transaction (a commit, with its wait for the disk, for
// each file made an import of thousands slow), for about a second at most, so that the window
// writing meanwhile waits no longer than that. What a file added is told once it is committed.
constexpr auto kImportTransaction = std::chrono::seconds(1);

int run_import(const LibraryOptions& o, library::Library& lib, std::ostream& out,
               std::ostream& err) {
    int status = 0;
    // Lives outside the transactions, so each one goes on where the last stopped.
    std::size_t next = 0;
    while (next < o.files.size()) {
        // Holds back the success lines of one transaction. If it throws, they are never printed,
        // and nobody is told of files that were not kept. Messages on `err` are not held back.
        std::ostringstream committed;
        committed.imbue(std::locale::classic());  // counts print the same in every locale
        lib.write_together([&] {
            const auto began = std::chrono::steady_clock::now();
            // The clock is read between files, never within one, so a long file runs to its end
            // past the limit. With files of 0.4 s each, the third starts at 0.8 s and the loop
            // ends at 1.2 s: three files to a transaction.
            while (next < o.files.size() &&
                   std::chrono::steady_clock::now() - began < kImportTransaction)
                status = import_file(o.files[next++], lib, committed, err, status);
        });
        out << committed.str();
    }
    return status;
}

int run_export(const LibraryOptions& o, library::Library& lib, const CliServices& services,
               std::ostream& out, std::ostream& err) {
    // The history file is checked first but written last, after the other files of the export have
    // succeeded.
    if (o.history) {
        // Refused before any file is written, as an export refuses its own files.
        if (std::string why = check_history_file(o); !why.empty()) {
            err << why;
            return 1;
        }
        // With the history alone asked for, no dataset is loaded, and write_history_file applies
        // the filter itself.
        if (!o.exports.any_output()) return write_history_file(o, lib, out, err);
    }
    std::vector<Dataset> datasets;
    // The list gives entries only, so each dataset is loaded by its id; an entry whose dataset
    // doesn't come back is passed over. All of them are in memory at once before the export
    // begins.
    for (const Entry& e : lib.list(o.filter))
        if (auto d = lib.dataset(e.id)) datasets.push_back(std::move(*d));
    if (datasets.empty()) {
        err << "nivaro-cli library export: no dataset of the library matches\n";
        return 1;
    }
    // A copy, because the limits come from the library and not from the command line, and `o`
    // can't be changed.
    ExportOptions exports = o.exports;
    if (exports.with_limits) exports.limits = lib.limits();
    const int status =
        export_files(datasets, exports, report_renderer(services, exports), out, err).exit_code;
    // An export that ended with anything but 0 leaves the history file unwritten and passes its
    // own status on.
    if (status != 0 || !o.history) return status;
    return write_history_file(o, lib, out, err);
}

// The entries the filter lets through; with over_limit, only those whose worst judgement is
// OverLimit. Entries with any other judgement are removed.
std::vector<Entry> listed(library::Library& lib, const LibraryOptions& o) {
    std::vector<Entry> entries = lib.list(o.filter);
    if (o.over_limit) {
        // Read once, so that all the entries are judged by the same limits.
        const std::vector<Limit> limits = lib.limits();
        std::erase_if(entries, [&](const Entry& e) {
            return library::judge_entry(e, limits).worst != Judgement::OverLimit;
        });
    }
    return entries;
}

}  // namespace

// Parses the arguments, opens the user's library and hands over to the function of the action.
// Usage errors give 2, with the usage text; a LibraryError from any action ends here as one
// message and status 1.
int run_library(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliServices& services) {
    LibraryOptions o;
    try {
        o = parse_library_args(args);
    } catch (const UsageError& e) {
        err << "nivaro-cli library: " << e.message << "\n\n" << kUsage;
        return 2;
    }
    // Answered before the library is opened, so help works even when the library can't be.
    if (o.help) {
        out << kUsage;
        return 0;
    }
    try {
        // What waits in the queue first, so that lists and exports show it too.
        library::LibraryWriter writer = user_library_writer();
        write_queued(writer, "nivaro-cli library", err);
        library::Library* lib = writer.library();
        // A library that can't be opened is reported through the catch below, like a failure in
        // the middle of an action. `lib` comes from `writer`, which stays alive until the end of
        // the try block, past the last use of the pointer.
        if (!lib) throw library::LibraryError(writer.problem());
        switch (o.action) {
            case LibraryAction::Import:
                return run_import(o, *lib, out, err);
            case LibraryAction::List:
                print_list(listed(*lib, o), o.format, out);
                out.flush();
                return out ? 0 : 1;
            case LibraryAction::Export:
                return run_export(o, *lib, services, out, err);
            case LibraryAction::History:
                return run_history(o, *lib, out);
            case LibraryAction::Verify:
                return run_verify(*lib, out, err);
            case LibraryAction::Edit:
                return run_edit(o, *lib, out, err);
            case LibraryAction::Settings:
                return run_settings(o, *lib, out, err);
            case LibraryAction::Limits:
                return run_limits(o.limits, *lib, out, err);
            case LibraryAction::Sync:
            case LibraryAction::Status:
            case LibraryAction::Copy:
                // These three get the path of the library file instead of the open library. The
                // queue has been written by then, and `writer` still exists while they run.
                return run_lab_server(o, link::library_file(), out, err);
        }
    } catch (const library::LibraryError& e) {
        err << "nivaro-cli library: " << e.what() << '\n';
        return 1;
    }
    // Reached only if the action matches none of the cases, since each of them returns.
    return 2;
}

}  // namespace nivaro::cli
