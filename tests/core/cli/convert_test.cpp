/*
 * Tests edits, CSV text and file export on the four datasets of the sample download. Most tests
 * follow one path: load the sample, change header values where a name or conflict is wanted,
 * export into a temporary folder, then compare the exit code, the list of written paths, the
 * printed text and the folder's real contents. The refusals are also checked for what they leave
 * behind, since an export that fails its checks must not have touched a file. Each test loads its
 * own datasets, so changes to headers do not reach other tests.
 */
#include "core/cli/convert.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <set>

#include "core/cli/printable.hpp"
#include "core/link/capture.hpp"
#include "core/model/summary.hpp"
#include "core/reports/file_names.hpp"
#include "core/reports/output_names.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// Takes the sample through the replay used for captures, so the tests work on datasets built from
// the raw bytes and not on made-up ones.
std::vector<Dataset> load_sample() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    DownloadState state;
    replay_capture(state, s.str());
    return to_datasets(std::move(state));
}

// The hours matter only for the manual detection times; the other kinds use the text.
Edit edit(Edit::Kind k, std::size_t n, std::string text, double hours = 0) {
    return Edit{k, n, std::move(text), hours};
}

// Binary mode keeps line endings as they are, which the byte comparisons need. A file that cannot
// be opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The paths in a folder.
std::set<std::string> entries(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().string());
    return names;
}

// The report, told apart by the datasets it holds.
std::string fake_pdf(const std::vector<Dataset>& datasets, Notes&) {
    return "%PDF fake report of " + std::to_string(datasets.size()) + " datasets";
}

// Splits at line feeds; a last line without one counts too, and a closing line feed adds no empty
// line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

TEST(Convert, EditsApplyInOrderAndAreChecked) {
    std::vector<Dataset> store = load_sample();
    using K = Edit::Kind;
    // Dataset 4: "1.6.40", incubator 3.5: choices 1.6.40 and 1.6.41.
    EXPECT_EQ(apply_edits(store, {edit(K::Calibration, 4, "1.6.41")}), "");
    // Edits count datasets from 1, as the user does, while the vector counts from 0: dataset 4 is
    // store[3].
    EXPECT_EQ(store[3].header.at("Calibration Edit"), "1.6.41");
    EXPECT_EQ(apply_edits(store, {edit(K::Calibration, 4, "1.6.40")}),
              "");  // own code clears
    EXPECT_EQ(store[3].header.at("Calibration Edit"), "");
    // The refusal has to list the codes that would be accepted.
    std::string why = apply_edits(store, {edit(K::Calibration, 4, "1.6.35")});
    EXPECT_NE(why.find("1.6.40, 1.6.41"), std::string::npos) << why;

    // Two edits of one label in a single call: the later one wins.
    EXPECT_EQ(apply_edits(store, {edit(K::Label, 2, "river A"), edit(K::Label, 2, "river B")}), "");
    EXPECT_EQ(store[1].header.at("Label"), "river B");

    // Snaps to the nearest sample time, stored unrounded.
    EXPECT_EQ(apply_edits(store, {edit(K::AbsManual, 3, "", 1.07)}), "");
    // 1.07 h is 3852 s, and the nearest sample is at 3840 s. The exact comparison with 3840 / 3600
    // fails if the time is stored with rounded decimals.
    EXPECT_EQ(manual_time(store[2].header, "Absorbance Detection(Manual)"), 3840.0 / 3600.0);

    // Enterococci (dataset 1) has no fluorescence signal.
    EXPECT_NE(apply_edits(store, {edit(K::FluoManual, 1, "", 2.0)}), "");
    // The sample has four datasets, so number 5 does not exist.
    EXPECT_NE(apply_edits(store, {edit(K::Label, 5, "x")}), "");
    // A label longer than the window takes is refused here too, leaving the label as it was.
    EXPECT_EQ(apply_edits(store, {edit(K::Label, 2, std::string(1001, 'x'))}),
              "--label 2: A label has at most 1000 characters; this one has 1001.");
    EXPECT_EQ(store[1].header.at("Label"), "river B");
}

TEST(Convert, WritesOneCsvPerDatasetAndNeverOverwritesWithoutForce) {
    std::vector<Dataset> store = load_sample();
    RecordedNotes notes;
    // Datasets with the same default name get their number before the extension.
    store[2].header["Time start"] = store[1].header.at("Time start");
    TempDir dir;
    ExportOptions opt;
    // Neither of the two folder levels exists yet; the export has to create both.
    opt.out_dir = (dir / "new" / "folder").string();
    opt.csv = true;
    std::ostringstream out, err;
    // The empty braces stand where the PDF renderer goes; without opt.pdf none is needed.
    ExportResult r = export_files(store, opt, {}, out, err);
    ASSERT_EQ(r.exit_code, 0) << err.str();
    ASSERT_EQ(r.written.size(), 4u);
    EXPECT_EQ(fs::path(r.written[1]).filename(), "Nivaro_NV23-00412_2024_05_18_10_42_02.csv");
    // The number added is the dataset's position, 3, and not a count of the duplicates, which
    // would give 2.
    EXPECT_EQ(fs::path(r.written[2]).filename(), "Nivaro_NV23-00412_2024_05_18_10_42_02-3.csv");
    std::ifstream first(r.written[0], std::ios::binary);
    std::ostringstream content;
    content << first.rdbuf();
    first.close();  // Windows replaces no file that is open
    EXPECT_EQ(content.str(), dataset_csv(store[0], 0, notes));
    // Position 0: the path of the first file opens the output, with nothing printed before it.
    EXPECT_EQ(out.str().find(r.written[0] + "\n"), 0u);

    // A second run refuses, names the files and writes nothing.
    std::ofstream(r.written[0], std::ios::trunc) << "keep me";
    std::ostringstream out2, err2;
    EXPECT_EQ(export_files(store, opt, {}, out2, err2).exit_code, 1);
    // The last planned file is looked for, which shows that the refusal does not stop at the first
    // conflict.
    EXPECT_NE(err2.str().find(r.written[3]), std::string::npos);
    std::ifstream kept(r.written[0]);
    std::string word;
    kept >> word;
    kept.close();
    EXPECT_EQ(word, "keep");
    opt.force = true;
    EXPECT_EQ(export_files(store, opt, {}, out2, err2).exit_code, 0);
    // A temporary file ends in another extension, so any left over fails here.
    for (const auto& entry : fs::directory_iterator(opt.out_dir))
        EXPECT_EQ(entry.path().extension(), ".csv") << "temporary file left: " << entry.path();
}

// A capture read again for the export: the datasets handed over one at a time give the files of
// the datasets in memory, byte for byte; when the reading stops (the capture changed), the
// files of the datasets before are written and listed, the table is not, and the run fails.
TEST(Convert, DatasetsTakenOneAtATimeAndAReadingThatStops) {
    const std::vector<Dataset> store = load_sample();
    // Builds a pass that hands over copies of the datasets one by one and breaks off before the
    // one at index stop_after. With stop_after equal to the number of datasets it runs to the end.
    // The pass refers to store, which has to outlive it.
    const auto pass_of = [&store](std::size_t stop_after) {
        DatasetPass pass;
        pass.count = store.size();
        for (const Dataset& d : store) pass.csv_names.push_back(format_filename(d.header, "csv"));
        pass.first = store.front().header;
        pass.for_each = [&store, stop_after](const auto& each) {
            for (std::size_t i = 0; i < store.size(); ++i) {
                // A non-empty result of for_each is the reason the reading stopped; the empty
                // string below means it went through.
                if (i == stop_after) return std::string("the capture changed");
                Dataset copy = store[i];  // gone once handed over, as a reading's
                each(i, copy);
            }
            return std::string();
        };
        return pass;
    };
    ExportOptions opt;
    opt.csv = opt.table = true;
    TempDir whole_dir, taken_dir, stopped_dir;
    std::ostringstream out, err;
    opt.out_dir = whole_dir.path().string();
    ASSERT_EQ(export_files(store, opt, {}, out, err).exit_code, 0) << err.str();
    opt.out_dir = taken_dir.path().string();
    const ExportResult taken = export_files(pass_of(store.size()), opt, {}, out, err);
    ASSERT_EQ(taken.exit_code, 0) << err.str();
    // One CSV file per dataset and the results table.
    ASSERT_EQ(taken.written.size(), store.size() + 1);
    for (const std::string& path : taken.written)
        EXPECT_EQ(slurp(path), slurp(whole_dir.path() / fs::path(path).filename())) << path;

    opt.out_dir = stopped_dir.path().string();
    std::ostringstream listed, told;
    // Datasets 0 and 1 are handed over, then the reading fails, so exactly two files may exist.
    const ExportResult stopped = export_files(pass_of(2), opt, {}, listed, told);
    EXPECT_EQ(stopped.exit_code, 1);
    ASSERT_EQ(stopped.written.size(), 2u);
    EXPECT_EQ(entries(stopped_dir).size(), 2u);  // no table, no temporary file
    EXPECT_EQ(listed.str(), stopped.written[0] + "\n" + stopped.written[1] + "\n");
    EXPECT_NE(told.str().find("the capture changed\n"), std::string::npos) << told.str();
    // Five were planned, the four CSV files and the table; the table could only be made from a
    // complete reading.
    EXPECT_NE(told.str().find("stopped after 2 of 5 files"), std::string::npos) << told.str();
}

TEST(Convert, SampleDatasetsCsvHeads) {
    std::vector<Dataset> store = load_sample();
    RecordedNotes notes;
    std::string csv = dataset_csv(store[1], 1, notes);  // firmware 1.25: no tilt column
    EXPECT_TRUE(notes.has("dataset 2: Export csv without tilted field (not available)"))
        << notes.text();
    // Everything before the first empty line is the summary, compared as a whole so that order and
    // spelling of the lines are fixed too.
    EXPECT_EQ(
        csv.substr(0, csv.find("\n\n")),
        "Serial: NV23-00412\nFirmware Version: 1.25\nMeasurement Type: E.Coli TC Fresh Water\n"
        "Label: \nStart Time: 2024/05/18 10:42:02\nIncubation Temperature: 35.0\n"
        "Sample Temperature: 23.4\nDetection Algorithm: 2.3\n"
        "Calibration: 1.6.35 (E.Coli TC River Lab - Plastic)\nFluorescence (Auto): 4.00h\n"
        "Absorbance (Auto): 3.28h\nE.Coli/100mL: 3.7e+06 (Auto)\n"
        "Total Coliform/100mL: 4.6e+06 (Auto)");
    // The text ends with its last row and no line feed; other tests that cut off rows depend on
    // that.
    EXPECT_NE(csv.back(), '\n');
    std::string ent = dataset_csv(store[0], 0, notes);
    EXPECT_NE(ent.find("\nEnterococci/100mL: 5.4e+07 (Auto)\n\n"), std::string::npos);
    // The header line must be followed directly by the first row, and this dataset does have the
    // tilt column.
    EXPECT_NE(ent.find("Heater Duty Cycle;Tilted;\n0.0;383.0;3546.0;3047.0;"), std::string::npos);
}

// Header values an instrument (or someone posing as one) may send, in file names. Every
// dataset gets a file of its own, with its own content, and what is printed is what is written.
TEST(Convert, HostileHeaderValuesGiveOneListedFilePerDataset) {
    using Values = std::vector<std::pair<std::string, std::string>>;  // Serial, Time start
    // Both are longer than a file name may be and differ first at character 141, so shortening can
    // make them equal and the names must still be told apart.
    const std::string long_a = std::string(140, 'a') + "1" + std::string(160, 'b');
    const std::string long_b = std::string(140, 'a') + "2" + std::string(160, 'b');
    struct Case {
        const char* what;
        Values values;
    };
    // Each case holds four pairs, one for each dataset of the sample, as the loop below indexes
    // them by dataset.
    const Case cases[] = {
        {"NUL",
         {{std::string("AB\0CD", 5), "T1"},
          {std::string("AB\0CD", 5), "T2"},
          {std::string("AB\0CD", 5), std::string("\0", 1)},
          {"AB", "T1"}}},
        {"control characters",
         {{"\x1b[2J", "\r\nx"}, {"\x07", "\x7f"}, {"\t", "\x1b]0;title\x07"}, {"", "_\n"}}},
        {"slashes", {{"../../etc", "a/b"}, {"..\\..", "a\\b"}, {"/", "/"}, {"\\", "\\"}}},
        {"dots", {{"..", ".."}, {".", "."}, {"", ".."}, {"..", "."}}},
        {"300 characters", {{"S", long_a}, {"S", long_b}, {"S", long_a}, {long_a, long_b}}},
        {"X, X-3, X", {{"S", "X"}, {"S", "X-3"}, {"S", "X"}, {"S", "X"}}},
        {"X, X, X-2", {{"S", "X"}, {"S", "X"}, {"S", "X-2"}, {"S", "X-4"}}},
        {"all equal", {{"", ""}, {"", ""}, {"", ""}, {"", ""}}},
    };
    const std::vector<Dataset> sample = load_sample();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy, so the header values of one case do not carry over to the next.
        std::vector<Dataset> datasets = sample;
        for (std::size_t i = 0; i < datasets.size(); ++i) {
            datasets[i].header["Serial"] = c.values[i].first;
            datasets[i].header["Time start"] = c.values[i].second;
        }
        TempDir dir;
        ExportOptions opt;
        opt.out_dir = dir.path().string();
        opt.csv = opt.pdf = true;
        std::ostringstream out, err;
        const ExportResult r = export_files(datasets, opt, fake_pdf, out, err);
        ASSERT_EQ(r.exit_code, 0) << err.str();

        std::set<std::string> printed;
        for (const std::string& line : lines_of(out.str())) {
            // Control characters from a header must not reach the terminal: nothing below 0x20 and
            // no 0x7F in a printed line.
            for (char ch : line)
                EXPECT_FALSE(static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F) << line;
            // Turns the printed form back into the path it stands for, so it can be compared with
            // the names in the folder.
            printed.insert(unprintable(line));
        }
        // The set drops repeated names, so its size proves that the four CSV files and the report
        // all have different ones.
        EXPECT_EQ(printed.size(), datasets.size() + 1);
        EXPECT_EQ(printed, entries(dir));
        ASSERT_EQ(r.written.size(), datasets.size() + 1);
        RecordedNotes notes;
        for (std::size_t i = 0; i < datasets.size(); ++i) {
            // Slashes and dots in a header must not lead out of the chosen folder.
            EXPECT_EQ(fs::path(r.written[i]).parent_path(), dir.path());
            EXPECT_LE(fs::path(r.written[i]).filename().string().size(), kMaxFileNameBytes);
            // Comparing content as well catches a file that was given another dataset's name or
            // was overwritten by a later one.
            EXPECT_EQ(slurp(r.written[i]), dataset_csv(datasets[i], i, notes)) << r.written[i];
        }
        EXPECT_EQ(slurp(r.written.back()), fake_pdf(datasets, notes));
    }
}

TEST(Convert, DuplicateAndLongNamesAreToldAndKeepTheirExtension) {
    std::vector<Dataset> datasets = load_sample();
    for (Dataset& d : datasets) d.header["Time start"] = "X";
    // Datasets 1 and 3 both want X. Dataset 3 would become X-3, but dataset 2 holds that name
    // already, so the number goes up to X-4.
    datasets[1].header["Time start"] = "X-3";
    datasets[3].header["Time start"] = std::string(300, 'L');
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = true;
    std::ostringstream out, err;
    const ExportResult r = export_files(datasets, opt, {}, out, err);
    ASSERT_EQ(r.exit_code, 0) << err.str();
    std::vector<std::string> names;
    for (const auto& p : r.written) names.push_back(fs::path(p).filename().string());
    EXPECT_EQ(names[0], "Nivaro_NV23-00412_X.csv");
    EXPECT_EQ(names[1], "Nivaro_NV23-00412_X-3.csv");
    EXPECT_EQ(names[2], "Nivaro_NV23-00412_X-4.csv");
    // The shortened name uses the whole length allowed, and the extension is kept within it.
    EXPECT_EQ(names[3].size(), kMaxFileNameBytes);
    EXPECT_EQ(names[3].substr(names[3].size() - 4), ".csv");
    EXPECT_NE(err.str().find("dataset 4: the file name is too long for the file system, "
                             "shortened to " +
                             names[3] + "\n"),
              std::string::npos)
        << err.str();
    // Only the shortened name is told: the numbered duplicates are not.
    std::size_t told = 0;
    // Moving on by one after each match lets find reach the next one, so told counts every
    // occurrence.
    for (std::size_t at = 0; (at = err.str().find("too long", at)) != std::string::npos; ++at)
        ++told;
    EXPECT_EQ(told, 1u) << err.str();
}

// The results table keeps its name; a dataset whose start time is "results" gets the "-N" of
// a duplicate.
TEST(Convert, TheResultsTableIsNamedFirst) {
    std::vector<Dataset> datasets = load_sample();
    // This start time gives dataset 3 the very name the table has by default.
    datasets[2].header["Time start"] = "results";
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = opt.table = true;
    std::ostringstream out, err;
    const ExportResult r = export_files(datasets, opt, {}, out, err);
    ASSERT_EQ(r.exit_code, 0) << err.str();
    ASSERT_EQ(r.written.size(), 5u);
    EXPECT_EQ(fs::path(r.written[2]).filename(), "Nivaro_NV23-00412_results-3.csv");
    // The table is written last although its name was settled first.
    EXPECT_EQ(fs::path(r.written[4]).filename(), "Nivaro_NV23-00412_results.csv");
    // rfind from position 0 matches only at the very start of the text.
    EXPECT_EQ(slurp(r.written[4]).rfind("Position;Serial;", 0), 0u);
}

// --force replaces files only: a folder (or a device, a FIFO) at a planned name refuses the
// whole run before the first file is written.
TEST(Convert, ForceRefusesAFolderInTheWayBeforeWriting) {
    const std::vector<Dataset> datasets = load_sample();
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = opt.table = opt.force = true;
    // The folder takes the name of the table, the last file to be written. If names were checked
    // one by one while writing, the CSV files would already exist when the run failed.
    const fs::path folder = dir / "Nivaro_NV23-00412_results.csv";
    fs::create_directory(folder);
    std::ostringstream out, err;
    EXPECT_EQ(export_files(datasets, opt, {}, out, err).exit_code, 1);
    EXPECT_NE(err.str().find(folder.string() + " (a folder)"), std::string::npos) << err.str();
    EXPECT_TRUE(out.str().empty());
    EXPECT_EQ(entries(dir), std::set<std::string>{folder.string()});  // nothing written
    EXPECT_TRUE(fs::is_directory(folder));
}

// One rule for the window and the command line: a read-only file is never replaced.
TEST(Convert, ForceNeverReplacesAReadOnlyFile) {
    const std::vector<Dataset> datasets = load_sample();
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = true;
    std::ostringstream out, err;
    ASSERT_EQ(export_files(datasets, opt, {}, out, err).exit_code, 0);
    const std::vector<std::string> first = lines_of(out.str());
    // The third file is locked, so two files come before it that a run without a check up front
    // would have replaced.
    const fs::path locked = first[2];
    std::ofstream(locked, std::ios::trunc) << "keep me";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // The time of the first file is kept to show later that the refused run did not write it
    // again, since equal content alone would not tell.
    const auto before = fs::last_write_time(first[0]);

    opt.force = true;
    std::ostringstream out2, err2;
    EXPECT_EQ(export_files(datasets, opt, {}, out2, err2).exit_code, 1);
    EXPECT_NE(err2.str().find("read-only"), std::string::npos) << err2.str();
    EXPECT_NE(err2.str().find(locked.string()), std::string::npos) << err2.str();
    EXPECT_TRUE(out2.str().empty());
    EXPECT_EQ(slurp(locked), "keep me");
    EXPECT_EQ(fs::last_write_time(first[0]), before);  // nothing was written at all
}

// Another program creates a file between the check and the write: it is kept, and the run
// fails instead of reporting success.
TEST(Convert, AFileCreatedMeanwhileIsKeptAndFailsTheRun) {
    const std::vector<Dataset> datasets = load_sample();
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = opt.pdf = true;
    fs::path planted;
    // The renderer plays the other program: it is called after the check for existing files and
    // before the report is written, and creates the file at the report's path in between.
    const PdfRenderer racing = [&](const std::vector<Dataset>& all, Notes& notes) {
        planted = dir / "Nivaro_NV23-00412_datasets.pdf";
        std::ofstream(planted) << "the other program's report";
        return fake_pdf(all, notes);
    };
    std::ostringstream out, err;
    const ExportResult r = export_files(datasets, opt, racing, out, err);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(err.str().find("another program created it meanwhile"), std::string::npos)
        << err.str();
    EXPECT_EQ(slurp(planted), "the other program's report");
    EXPECT_EQ(lines_of(out.str()).size(), datasets.size());  // the CSV files were written
    // The one file beyond the CSV files is the planted one.
    EXPECT_EQ(entries(dir).size(), datasets.size() + 1);     // and no temporary file is left
}

TEST(Convert, AFailingStandardOutputStopsNoFile) {
    const std::vector<Dataset> datasets = load_sample();
    TempDir dir;
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = opt.pdf = true;
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);  // as a closed pipe leaves it
    const ExportResult r = export_files(datasets, opt, fake_pdf, out, err);
    EXPECT_EQ(r.exit_code, 1);
    // The list of written files is complete even though none could be printed. Only the exit code
    // and the message on standard error tell of the failed output.
    EXPECT_EQ(r.written.size(), datasets.size() + 1);
    EXPECT_EQ(entries(dir).size(), datasets.size() + 1);
    EXPECT_NE(err.str().find("standard output"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("5 of 5 files were written"), std::string::npos) << err.str();
}

TEST(Convert, StaleTemporaryFilesOfAKilledRunAreRemoved) {
    const std::vector<Dataset> datasets = load_sample();
    TempDir dir;
    // The name is that of the first dataset's CSV file with a dot in front and a temporary suffix
    // behind.
    const fs::path stale = dir / ".Nivaro_NV23-00412_2024_05_17_15_59_02.csv.tmp012345";
    std::ofstream(stale) << "half a file";
    // Dated an hour back, as a file left by an earlier run would be.
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    ExportOptions opt;
    opt.out_dir = dir.path().string();
    opt.csv = true;
    std::ostringstream out, err;
    ASSERT_EQ(export_files(datasets, opt, {}, out, err).exit_code, 0) << err.str();
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_NE(err.str().find("removed 1 temporary file(s) left by an interrupted export"),
              std::string::npos)
        << err.str();
}

}  // namespace
}  // namespace nivaro::cli
