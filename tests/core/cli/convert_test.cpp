#include "core/cli/convert.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/link/capture.hpp"
#include "core/model/summary.hpp"
#include "support/recorded_notes.hpp"

namespace nivaro::cli {
namespace {

namespace fs = std::filesystem;

std::vector<Dataset> load_sample() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    DownloadState state;
    replay_capture(state, s.str());
    return to_datasets(std::move(state));
}

Edit edit(Edit::Kind k, std::size_t n, std::string text, double hours = 0) {
    return Edit{k, n, std::move(text), hours};
}

TEST(Convert, EditsApplyInOrderAndAreChecked) {
    std::vector<Dataset> store = load_sample();
    RecordedNotes notes;
    using K = Edit::Kind;
    // Dataset 4: "1.6.40", incubator 3.5: choices 1.6.40 and 1.6.41.
    EXPECT_EQ(apply_edits(store, {edit(K::Calibration, 4, "1.6.41")}, notes), "");
    EXPECT_EQ(store[3].header.at("Calibration Edit"), "1.6.41");
    EXPECT_EQ(apply_edits(store, {edit(K::Calibration, 4, "1.6.40")}, notes),
              "");  // own code clears
    EXPECT_EQ(store[3].header.at("Calibration Edit"), "");
    std::string why = apply_edits(store, {edit(K::Calibration, 4, "1.6.35")}, notes);
    EXPECT_NE(why.find("1.6.40, 1.6.41"), std::string::npos) << why;

    EXPECT_EQ(
        apply_edits(store, {edit(K::Label, 2, "river A"), edit(K::Label, 2, "river B")}, notes),
        "");
    EXPECT_EQ(store[1].header.at("Label"), "river B");

    // Snaps to the nearest sample time, stored unrounded.
    EXPECT_EQ(apply_edits(store, {edit(K::AbsManual, 3, "", 1.07)}, notes), "");
    EXPECT_EQ(manual_time(store[2].header, "Absorbance Detection(Manual)"), 3840.0 / 3600.0);

    // Enterococci (dataset 1) has no fluorescence signal.
    EXPECT_NE(apply_edits(store, {edit(K::FluoManual, 1, "", 2.0)}, notes), "");
    EXPECT_NE(apply_edits(store, {edit(K::Label, 5, "x")}, notes), "");
}

TEST(Convert, WritesOneCsvPerDatasetAndNeverOverwritesWithoutForce) {
    std::vector<Dataset> store = load_sample();
    RecordedNotes notes;
    // Datasets with the same default name get their number before the extension.
    store[2].header["Time start"] = store[1].header.at("Time start");
    fs::path dir = fs::temp_directory_path() / ("nivaro-convert-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    ExportOptions opt;
    opt.out_dir = (dir / "new" / "folder").string();
    opt.csv = true;
    std::ostringstream out, err;
    ExportResult r = export_files(store, opt, {}, out, err);
    ASSERT_EQ(r.exit_code, 0) << err.str();
    ASSERT_EQ(r.written.size(), 4u);
    EXPECT_EQ(fs::path(r.written[1]).filename(), "Nivaro_NV23-00412_2024_05_18_10_42_02.csv");
    EXPECT_EQ(fs::path(r.written[2]).filename(), "Nivaro_NV23-00412_2024_05_18_10_42_02-3.csv");
    std::ifstream first(r.written[0], std::ios::binary);
    std::ostringstream content;
    content << first.rdbuf();
    EXPECT_EQ(content.str(), dataset_csv(store[0], 0, notes));
    EXPECT_EQ(out.str().find(r.written[0] + "\n"), 0u);

    // A second run refuses, names the files and writes nothing.
    std::ofstream(r.written[0], std::ios::trunc) << "keep me";
    std::ostringstream out2, err2;
    EXPECT_EQ(export_files(store, opt, {}, out2, err2).exit_code, 1);
    EXPECT_NE(err2.str().find(r.written[3]), std::string::npos);
    std::ifstream kept(r.written[0]);
    std::string word;
    kept >> word;
    EXPECT_EQ(word, "keep");
    opt.force = true;
    EXPECT_EQ(export_files(store, opt, {}, out2, err2).exit_code, 0);
    for (const auto& entry : fs::directory_iterator(opt.out_dir))
        EXPECT_EQ(entry.path().extension(), ".csv") << "temporary file left: " << entry.path();
    fs::remove_all(dir);
}

TEST(Convert, SampleDatasetsCsvHeads) {
    std::vector<Dataset> store = load_sample();
    RecordedNotes notes;
    std::string csv = dataset_csv(store[1], 1, notes);  // firmware 1.25: no tilt column
    EXPECT_TRUE(notes.has("dataset 2: Export csv without tilted field (not available)"))
        << notes.text();
    EXPECT_EQ(
        csv.substr(0, csv.find("\n\n")),
        "Serial: NV23-00412\nFirmware Version: 1.25\nMeasurement Type: E.Coli TC Fresh Water\n"
        "Label: \nStart Time: 2024/05/18 10:42:02\nIncubation Temperature: 35.0\n"
        "Sample Temperature: 23.4\nDetection Algorithm: 2.3\n"
        "Calibration: 1.6.35 (E.Coli TC River Lab - Plastic)\nFluorescence (Auto): 4.00h\n"
        "Absorbance (Auto): 3.28h\nE.Coli/100mL: 3.7e+06 (Auto)\n"
        "Total Coliform/100mL: 4.6e+06 (Auto)");
    EXPECT_NE(csv.back(), '\n');
    std::string ent = dataset_csv(store[0], 0, notes);
    EXPECT_NE(ent.find("\nEnterococci/100mL: 5.4e+07 (Auto)\n\n"), std::string::npos);
    EXPECT_NE(ent.find("Heater Duty Cycle;Tilted;\n0.0;383.0;3546.0;3047.0;"), std::string::npos);
}

}  // namespace
}  // namespace nivaro::cli
