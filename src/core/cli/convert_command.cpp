/*
 * Runs the convert command and holds the usage text and the choice of report renderer that the
 * download command uses too. The arguments are parsed in full before the capture is touched, so
 * bad usage costs no reading. A capture file is then read by read_for_export and exported through
 * its DatasetPass, while standard input, or a run with saved edits, has its datasets in memory at
 * once. Both routes print the same notes, refuse edits before a file is written and end in
 * export_files, whose status is changed only when datasets were lost.
 */
#include <iostream>

#include "core/cli/commands.hpp"
#include "core/cli/convert_readings.hpp"
#include "core/cli/library_edits.hpp"
#include "core/cli/printable.hpp"
#include "core/link/capture.hpp"
#include "core/link/dataset_store.hpp"
#include "core/link/download_file.hpp"

namespace nivaro::cli {

// Printed to standard output for --help and to standard error after a usage error, by download and
// ports as well. The pieces are adjacent literals joined into one string, so each line carries its
// own \n. The numbers are plain text tied to code elsewhere: the default 10 and the maximum 86400
// of --idle-exit stand in DownloadOptions and parse_download_args, and the exit statuses in the
// return paths of the commands. Change them together.
const char* const kUsage =
    "Usage:\n"
    "  nivaro-cli convert CAPTURE --out DIR (--csv | --pdf | --table)... [--force]\n"
    "                     [--with-saved-edits] [edits]\n"
    "  nivaro-cli download --port DEVICE --out DIR (--csv | --pdf | --table)...\n"
    "                      [--capture FILE] [--idle-exit SECONDS] [--force]\n"
    "                      [--with-saved-edits] [edits]\n"
    "  nivaro-cli library import FILE...\n"
    "  nivaro-cli library list [filters] [--over-limit] [--format table|csv|json]\n"
    "  nivaro-cli library export [filters] --out DIR (--csv | --pdf | --table | --history)...\n"
    "                            [--force]\n"
    "  nivaro-cli library history [ID...] [--format table|csv|json]\n"
    "  nivaro-cli library verify\n"
    "  nivaro-cli library edit ID [--label TEXT] [--calibration CODE] [--fluo-manual HOURS]\n"
    "                         [--abs-manual HOURS] [--reason TEXT]\n"
    "  nivaro-cli library settings [--ask-for-reason yes|no --reason TEXT]\n"
    "  nivaro-cli library limits list | remove NAME\n"
    "  nivaro-cli library limits set NAME --type TYPE [--labels PREFIX] [levels]\n"
    "  nivaro-cli library sync|status [--library URI]\n"
    "  nivaro-cli library copy --to URI\n"
    "  nivaro-cli ports\n"
    "  nivaro-cli --help | --version\n"
    "\n"
    "convert   turns a captured download (the raw bytes of the serial link) into export files.\n"
    "          CAPTURE - reads standard input; -- ends the options (for a CAPTURE named -x).\n"
    "          It follows the journal beside CAPTURE (CAPTURE.events), when there is one.\n"
    "          A capture over 1 GiB, or anything but a file (a device, a FIFO), is\n"
    "          refused, as Open and library import refuse it.\n"
    "download  reads a download from the instrument on DEVICE, then exports like convert;\n"
    "          its datasets and edits are kept in the library.\n"
    "library   the lab library, every dataset received, with the edits made in the window\n"
    "          or by download (~/.local/share/nivaro-downloader/library.sqlite3):\n"
    "          import adds saved downloads, list shows datasets, export writes their files\n"
    "          with the saved edits applied (--history: the history of their changes too,\n"
    "          Nivaro_history.csv), history shows every change with who, when and why\n"
    "          (ID as list shows it), verify checks that nothing was changed outside the\n"
    "          program, edit changes a dataset as the window does (--reason TEXT says why;\n"
    "          required when settings --ask-for-reason is yes), settings shows or sets the\n"
    "          library's settings; limits are the lab's limits each count is judged\n"
    "          against (the first that applies to a dataset's type and label).\n"
    "          sync sends this library's new datasets and changes to the lab-library server\n"
    "          (URI: postgresql://... or service=NAME, else NIVARO_LIBRARY) and fetches\n"
    "          those of other computers, status tells what waits, copy fills a new server.\n"
    "ports     lists the serial ports as the window's port chooser shows them.\n"
    "\n"
    "Exports (into DIR, created when missing; existing files are kept unless --force):\n"
    "  --csv                one CSV file per dataset, named as the window names them\n"
    "  --pdf                the report of all datasets, Nivaro_<serial>_datasets.pdf\n"
    "  --table              the results table, one row per dataset, Nivaro_<serial>_results.csv\n"
    "  --force              replaces existing files; a read-only file is never replaced\n"
    "  --with-saved-edits   applies the library's saved edits first (convert never reads\n"
    "                       the library without it)\n"
    "  --limits             the results table ends with the library's limit that applies to\n"
    "                       each dataset and its judgement (see library limits)\n"
    "Edits, applied in order before exporting (N is the dataset number from 1):\n"
    "  --label N=TEXT        sets the dataset's label\n"
    "  --calibration N=CODE  recomputes counts under another suitable calibration\n"
    "                        (the dataset's own code removes an earlier override)\n"
    "  --fluo-manual N=HOURS manual fluorescence detection at the sample nearest to HOURS\n"
    "  --abs-manual N=HOURS  manual absorbance detection at the sample nearest to HOURS\n"
    "Library filters (list and export):\n"
    "  --label TEXT          datasets whose label holds TEXT\n"
    "  --serial S            datasets of the instrument S\n"
    "  --since DATE          started on DATE (YYYY-MM-DD) or later\n"
    "  --until DATE          started on DATE or earlier\n"
    "  --format FORMAT       list as a table, csv (\";\") or json\n"
    "Limit levels (library limits set; counts per 100 mL, a count over the limit is over it,\n"
    "one at or above the action level is at it):\n"
    "  --ecoli N, --coliforms N, --enterococci N                   the limits\n"
    "  --action-ecoli N, --action-coliforms N, --action-enterococci N   the action levels\n"
    "  --labels PREFIX       only datasets whose label starts with PREFIX\n"
    "download only:\n"
    "  --capture FILE        saves the raw bytes received in FILE (an existing FILE is\n"
    "                        refused unless --force);\n"
    "                        without it they are saved in the folder of saved downloads,\n"
    "                        ~/.local/share/nivaro-downloader/downloads/\n"
    "  --idle-exit SECONDS   ends after this much silence once a dataset closed, or once\n"
    "                        the instrument is gone (default 10, at most 86400)\n"
    "\n"
    "File names: \"/\", \"\\\" and control characters of header values become \"_\"; a name\n"
    "another file of the run has gets \"-N\" (the dataset number, or the next free one); a name\n"
    "too long for the file system is shortened in its middle (a note says so). All names are\n"
    "chosen and checked before the first file is written. Each file is written to a hidden\n"
    "temporary file and renamed; Ctrl-C or SIGTERM removes it, and stale ones of a killed run\n"
    "are removed from DIR by the next export.\n"
    "\n"
    "Written paths go to standard output (a control character shown as \\xHH, \"\\\" as "
    "\"\\\\\");\n"
    "notes, progress and errors to standard error.\n"
    "Exit status: 0 success, 1 input or output failure (also when standard output is closed;\n"
    "the files are still all written), 2 bad usage, 3 a dataset in progress was dropped when\n"
    "the link failed or the download was cut (Disconnect, Ctrl-C or a crash in the middle of a\n"
    "dataset: that dataset is incomplete and not kept); download also: 4 an edit was skipped\n"
    "(the other files are written in both cases).\n";

// Call it after read_library_limits, as both commands do, because options.limits is handed to
// judged_pdf at this moment. An empty PdfRenderer stands for "no report"; calling an empty
// std::function throws std::bad_function_call, so test it first.
PdfRenderer report_renderer(const CliServices& services, const ExportOptions& options) {
    if (!options.pdf) return {};
    // Without judged_pdf the plain report is drawn even with limits on. Download gets there as
    // well when the library's limits cannot be read, since it clears with_limits before it asks
    // for the renderer.
    if (options.with_limits && services.judged_pdf) return services.judged_pdf(options.limits);
    return services.pdf;
}

// Returns 2 for bad arguments or a refused edit, 1 when the capture, the limits or the saved edits
// cannot be read, and otherwise what the export gives, with a dropped dataset told only in place
// of a 0.
int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliServices& services) {
    ExportOptions options;
    std::string capture;
    bool have_capture = false;
    try {
        bool options_ended = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (!options_ended) {
                // With "-- -x" the second argument skips the whole option block and becomes the
                // CAPTURE. A second "--" would be taken as a name too, but "-" still means
                // standard input, since that is decided from the text alone after the loop.
                if (a == "--") {
                    options_ended = true;  // what follows is the CAPTURE, even if it starts with -
                    continue;
                }
                // Asked before the test for unknown options, which therefore sees only what this
                // call does not take.
                if (take_export_option(args, i, options)) continue;
                // Arguments are taken from left to right, so an error before --help wins: "--bogus
                // --help" ends with 2, "--help --bogus" with 0. Download differs, looking for
                // --help among all its arguments first.
                if (a == "--help") {
                    out << kUsage;
                    return 0;
                }
                if (!a.empty() && a[0] == '-' && a != "-") throw UsageError{"unknown option " + a};
            }
            // The flag is kept apart from the text because an empty argument also counts as the
            // CAPTURE: a second one is refused here, and a lone empty one after the loop.
            if (have_capture) throw UsageError{"only one CAPTURE file, got " + printable(a)};
            capture = a;
            have_capture = true;
        }
        // These checks wait for the end of the loop, as options may stand before or after the
        // CAPTURE.
        if (!have_capture || capture.empty()) throw UsageError{"convert needs a CAPTURE file"};
        if (options.out_dir.empty()) throw UsageError{"convert needs --out DIR"};
        if (!options.any_output()) throw UsageError{kChooseOutputs};
    } catch (const UsageError& e) {
        err << "nivaro-cli convert: " << e.message << "\n\n" << kUsage;
        return 2;
    }

    // The one reader of saved downloads: Open and library import refuse the same captures.
    const bool from_input = capture == "-";
    // A capture file is read twice and its datasets exported one at a time, so memory does not
    // grow with the download; standard input, and the library's edits, take it all at once.
    const bool in_two_readings = !from_input && !options.with_saved_edits;
    // Only read_for_export fills all of it. On the other route just first.file is set, and the
    // notes, the refusal and the pass keep their defaults, so the export below must branch on the
    // same in_two_readings.
    FirstReading first;
    if (in_two_readings)
        first = read_for_export(capture, options);
    else
        first.file = from_input ? read_saved_download(std::cin) : read_saved_download(capture);
    const DownloadFile& read = first.file;
    // A capture that cannot be read is told before any refused edit, and ends with 1 even when the
    // edits are wrong too.
    if (read.problem != DownloadFileProblem::None) {
        std::string why = download_file_problem_text(read);
        if (read.problem == DownloadFileProblem::NotAFile) why += ", not a capture file";
        if (read.problem == DownloadFileProblem::TooLarge) why += ": not a download";
        err << "nivaro-cli convert: the capture "
            << (from_input ? "on standard input" : printable(capture)) << " " << why << '\n';
        return 1;
    }
    // The journal beside a saved download says what the link did (none on standard input).
    if (!read.journal_problem.empty())
        err << "nivaro-cli convert: "
            << journal_problem_note(printable(journal_path(capture)), read.journal_problem) << '\n';
    // A reference into first.file that is still used after the export. It stays valid because only
    // the state member is moved from below.
    const ReplayStats& stats = read.stats;
    // read_for_export clears the state after counting, so its size would be 0 on that route. The
    // other count is taken here, before the datasets are moved out.
    const std::size_t count = in_two_readings ? first.pass.count : read.state.size();
    // With 1200 lines, 3 datasets, 2 bad lines and no outage this reads "read 1200 lines, 3
    // datasets, 2 lines dropped (not UTF-8)".
    err << "read " << stats.lines << " lines, " << count << " datasets";
    if (stats.dropped) err << ", " << stats.dropped << " lines dropped (not UTF-8)";
    if (stats.datasets_dropped)
        err << ", " << stats.datasets_dropped << " datasets dropped at outages of the link";
    err << '\n';
    // A cut dataset does not stop the export: the complete ones are still written, and the status
    // tells of the loss at the end.
    if (stats.cut_dataset) err << "nivaro-cli convert: " << cut_notice(stats) << '\n';

    // Comes before the refusals of edits, so unreadable limits end with 1 even if an edit is
    // wrong. Download goes on without the limits instead.
    if (std::string why = read_library_limits(options, err); !why.empty()) {
        err << "nivaro-cli convert: the library's limits cannot be read: " << why << '\n';
        return 1;
    }
    const PdfRenderer pdf = report_renderer(services, options);
    int exported = 0;
    if (in_two_readings) {
        for (const std::string& note : first.flaw_notes)
            err << "nivaro-cli convert: " << note << '\n';
        // The edits were already tried during the first reading, so nothing is written when one
        // fails. With 3 datasets, an edit of number 5 gives "dataset 5 does not exist (the
        // download has 3)".
        if (!first.edit_refusal.empty()) {
            err << "nivaro-cli convert: " << first.edit_refusal << '\n';
            return 2;
        }
        // The export reads the capture a second time through pass.for_each, which stops with a
        // reason if the datasets no longer match the first reading.
        exported = export_files(first.pass, options, pdf, out, err).exit_code;
    } else {
        std::vector<Dataset> datasets = to_datasets(std::move(first.file.state));
        for (const std::string& note : flaw_notes(datasets))
            err << "nivaro-cli convert: " << note << '\n';
        // Only on request: otherwise the files depend on the capture and the options alone.
        if (options.with_saved_edits) {
            // Saved edits go in before those of the command line, so a label given with --label
            // replaces a saved one.
            if (std::string why = apply_library_edits(datasets, err); !why.empty()) {
                err << "nivaro-cli convert: " << why << '\n';
                return 1;
            }
        }
        if (std::string why = apply_edits(datasets, options.edits); !why.empty()) {
            err << "nivaro-cli convert: " << why << '\n';
            return 2;
        }
        exported = export_files(datasets, options, pdf, out, err).exit_code;
    }
    // A dataset lost at an outage or cut off at the end is told by the status, as download does.
    if (exported == 0 && (stats.datasets_dropped > 0 || stats.cut_dataset > 0))
        return kExitDatasetDropped;
    return exported;
}

}  // namespace nivaro::cli
