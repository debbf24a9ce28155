#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/link/capture.hpp"
#include "core/link/dataset_store.hpp"

namespace nivaro::cli {

const char* const kUsage =
    "Usage:\n"
    "  nivaro-cli convert CAPTURE --out DIR (--csv | --pdf)... [--force] [edits]\n"
    "  nivaro-cli download --port DEVICE --out DIR (--csv | --pdf)... [--capture FILE]\n"
    "                      [--idle-exit SECONDS] [--force] [edits]\n"
    "  nivaro-cli ports\n"
    "  nivaro-cli --help | --version\n"
    "\n"
    "convert   turns a captured download (the raw bytes of the serial link) into export files.\n"
    "download  reads a download from the instrument on DEVICE, then exports like convert.\n"
    "ports     lists the serial ports as the window's port chooser shows them.\n"
    "\n"
    "Exports (into DIR, created when missing; existing files are kept unless --force):\n"
    "  --csv                one CSV file per dataset, named as the window names them\n"
    "  --pdf                the report of all datasets, Nivaro_<serial>_datasets.pdf\n"
    "Edits, applied in order before exporting (N is the dataset number from 1):\n"
    "  --label N=TEXT        sets the dataset's label\n"
    "  --calibration N=CODE  recomputes counts under another suitable calibration\n"
    "                        (the dataset's own code removes an earlier override)\n"
    "  --fluo-manual N=HOURS manual fluorescence detection at the sample nearest to HOURS\n"
    "  --abs-manual N=HOURS  manual absorbance detection at the sample nearest to HOURS\n"
    "download only:\n"
    "  --capture FILE        saves the raw bytes received in FILE (an existing FILE is\n"
    "                        refused unless --force);\n"
    "                        without it they are saved in the folder of saved downloads,\n"
    "                        ~/.local/share/nivaro-downloader/downloads/\n"
    "  --idle-exit SECONDS   ends after this much silence once a dataset closed, or once\n"
    "                        the instrument is gone (default 10)\n"
    "\n"
    "Written paths go to standard output; notes, progress and errors to standard error.\n"
    "Exit status: 0 success, 1 input or output failure, 2 bad usage; download also:\n"
    "3 a dataset in progress was dropped when the link failed, 4 an edit was skipped\n"
    "(the other files are written in both cases).\n";

int run_convert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const CliServices& services) {
    ExportOptions options;
    std::string capture;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (take_export_option(args, i, options)) continue;
            if (args[i] == "--help") {
                out << kUsage;
                return 0;
            }
            if (!args[i].empty() && args[i][0] == '-' && args[i] != "-")
                throw UsageError{"unknown option " + args[i]};
            if (!capture.empty()) throw UsageError{"only one CAPTURE file, got " + args[i]};
            capture = args[i];
        }
        if (capture.empty()) throw UsageError{"convert needs a CAPTURE file"};
        if (options.out_dir.empty()) throw UsageError{"convert needs --out DIR"};
        if (!options.csv && !options.pdf) throw UsageError{"choose --csv and/or --pdf"};
    } catch (const UsageError& e) {
        err << "nivaro-cli convert: " << e.message << "\n\n" << kUsage;
        return 2;
    }

    std::string bytes;
    {
        std::ifstream in;
        std::istream* src = &std::cin;
        if (capture != "-") {
            in.open(capture, std::ios::binary);
            if (!in) {
                err << "cannot read the capture " << capture << '\n';
                return 1;
            }
            src = &in;
        }
        std::ostringstream buf;
        buf << src->rdbuf();
        if (src->bad()) {
            err << "cannot read the capture " << capture << '\n';
            return 1;
        }
        bytes = std::move(buf).str();
    }

    DownloadState state;
    const ReplayStats stats = replay_capture(state, bytes);
    err << "read " << stats.lines << " lines, " << state.size() << " datasets";
    if (stats.dropped) err << ", " << stats.dropped << " lines dropped (not UTF-8)";
    if (stats.datasets_dropped)
        err << ", " << stats.datasets_dropped << " datasets dropped at outages of the link";
    err << '\n';

    std::vector<Dataset> datasets = to_datasets(std::move(state));
    StreamNotes notes(err);
    if (std::string why = apply_edits(datasets, options.edits, notes); !why.empty()) {
        err << "nivaro-cli convert: " << why << '\n';
        return 2;
    }
    return export_files(datasets, options, options.pdf ? services.pdf : PdfRenderer{}, out, err)
        .exit_code;
}

}  // namespace nivaro::cli
