// The batch command's edit arguments and export file names: no input may crash them, and no
// file name may leave the output folder, repeat another, carry a control character or be too
// long for the file system.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/cli/cli_args.hpp"
#include "core/cli/convert.hpp"
#include "core/cli/output_plan.hpp"
#include "core/link/capture.hpp"
#include "core/reports/output_names.hpp"

namespace {

const char kDownload[] =
    "Serial:NV 1\nFirmware Version:1.29\nIncubator Version:3.5\nCalibration:1.6.40\n"
    "Time start:2024/05/20 11:32:02\nDetection E.Coli:7.76\nDetection T.C.:N/A\n"
    "E.Coli/100mL:2006\nT.C./100mL:1\nBlank_blue:3503\nBlank_orange:3466\n"
    "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;\n0,3546,3047,383,8.39,1.000;\n"
    "241,3544,3040,384,14.59,1.000;\nDataSet:2\nCalibration:1.6.43\nIncubator Version:3.1\n"
    "0,3546,3047,383,8.39,1.000;\n481,3530,3039,392,19.42,1.000;\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace nivaro;
    // The input is a NUL-separated argument list; the first byte picks the header to steer.
    std::vector<std::string> args;
    std::string current;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    args.push_back(current);

    DownloadState state;
    replay_capture(state, kDownload);
    std::vector<Dataset> store = to_datasets(std::move(state));
    if (size > 0 && !args.empty()) {
        // Let the fuzzer write header values that end up in file names.
        const char* keys[] = {"Serial", "Time start", "Label", "Calibration", "Firmware Version"};
        store[0].header[keys[data[0] % 5]] = args.back();
    }
    cli::ExportOptions options;
    try {
        for (std::size_t i = 0; i < args.size(); ++i) cli::take_export_option(args, i, options);
    } catch (const cli::UsageError&) {
    }
    (void)cli::apply_edits(store, options.edits);
    NoNotes notes;
    namespace fs = std::filesystem;
    const fs::path out = "/nonexistent-out";
    options.out_dir = out.string();
    options.csv = options.pdf = true;
    std::set<std::string> seen;
    for (const cli::PlannedFile& file : cli::plan_outputs(store, options, notes)) {
        const fs::path p = fs::path(file.path).lexically_normal();
        const std::string name = p.filename().string();
        if (p.parent_path() != out || name.empty() || name == "." || name == "..") std::abort();
        if (name.size() > kMaxFileNameBytes || !seen.insert(name).second) std::abort();
        for (char c : name)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
    }
    return 0;
}
