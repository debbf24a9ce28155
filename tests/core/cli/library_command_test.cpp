// nivaro-cli library: import, list and export on a scratch data folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/cli/library_edits.hpp"
#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/download_file.hpp"
#include "support/cli_outcome.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Runs the library and convert commands side by side on one scratch data folder and compares their
// exit status, messages and files. Most checks rest on the two agreeing: they refuse the same
// captures, report a cut download alike and write the same CSV for the same label, whether it was
// typed or saved. Some tests write labels through the library's own interface first, and others
// put a broken file in its place. The last one calls record_download directly, to follow edits
// from the queue into the library.
const std::string kCapture = std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt";

using Outcome = testing::CliOutcome;

// Unlike a fixture that imports in SetUp, this one leaves the library absent, because some tests
// count new datasets or place a damaged file first. Both helpers run under the same data_home,
// which is how convert finds the edits that library code saved. The folder in dir has to be
// declared before data_home, whose path is built from it.
class LibraryCommandTest : public ::testing::Test {
  protected:
    TempDir dir;
    testing::ScopedDataHome data_home{(dir / "data").string()};

    Outcome library(std::vector<std::string> args) { return testing::run_cli(run_library, args); }
    Outcome convert(std::vector<std::string> args) { return testing::run_cli(run_convert, args); }
};

TEST_F(LibraryCommandTest, ImportTellsNewFromKnownAndSkipsWhatIsNoDownload) {
    const fs::path copy = dir / "copy.txt";
    fs::copy_file(kCapture, copy);
    { std::ofstream(dir / "empty.txt"); }
    Outcome r = library({"import", kCapture});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kCapture + ": 4 datasets (4 new)\n");
    // The copy has another path but the same content, and none of its datasets count as new. The
    // empty file makes the whole command end with 1, yet the good file before it is still imported
    // and reported.
    r = library({"import", copy.string(), (dir / "empty.txt").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, copy.string() + ": 4 datasets (0 new)\n");
    EXPECT_NE(r.err.find("empty.txt"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::exists(dir / "data" / testing::kDataSubfolder / "library.sqlite3"));
}

// convert and library import read saved downloads through the same reader: they refuse the same
// captures, a file larger than 1 GiB before a byte of it is read.
TEST_F(LibraryCommandTest, ConvertAndImportRefuseTheSameCaptures) {
    const fs::path huge = dir / "huge.txt";
    { std::ofstream(huge) << "Serial:1\n"; }
    // 2^30 + 1 is 1073741825 bytes, one more than the 1024 MiB named in the message, so a file
    // just over the limit is tested.
    fs::resize_file(huge, (std::uintmax_t{1} << 30) + 1);  // sparse: takes no room on the disk
    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {huge.string(), "is larger than 1024 MiB"},
        {dir.path().string(), "is a folder"},
        {(dir / "gone.txt").string(), "cannot be read"},
#ifndef _WIN32
        {"/dev/zero", "is a device"},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome r = convert({c.path, "--out", (dir / "out").string(), "--csv"});
        EXPECT_EQ(r.status, 1);
        // Both commands give the same reason after the path; only convert puts "the capture" in
        // front of it.
        EXPECT_NE(r.err.find("the capture " + c.path + " " + c.says), std::string::npos) << r.err;
        r = library({"import", c.path});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(c.path + " " + c.says), std::string::npos) << r.err;
    }
    // No refused capture may leave an output folder behind, so convert has to check its input
    // before it creates one.
    EXPECT_FALSE(fs::exists(dir / "out"));
}

// A saved download whose last dataset was cut (a Disconnect, Ctrl-C or a crash in the middle
// of it) is imported without that dataset and told as convert tells it, exit status 3.
TEST_F(LibraryCommandTest, ImportTellsACutDownloadAsConvertDoes) {
    const std::string sample = read_file(kCapture);
    // Dataset 4 up to the end of a sample line.
    const std::size_t cut = sample.find('\n', sample.find(";", sample.find("DataSet:4"))) + 1;
    const std::string cut_line = "cut " + std::to_string(cut) + "\n";
    // The same bytes are imported twice, first with a journal that records the cut and then with
    // one holding only its heading line. The order matters for the counts below: the first round
    // finds 3 new datasets, and the second finds those 3 already known, so 0 new.
    for (const std::string& journal : {cut_line, std::string()}) {
        SCOPED_TRACE(journal.empty() ? "crash" : "cut");
        const fs::path file = dir / (journal.empty() ? "crash.txt" : "cut.txt");
        std::ofstream(file, std::ios::binary) << sample.substr(0, cut);
        std::ofstream(file.string() + ".events", std::ios::binary) << "nivaro-link-events 1\n"
                                                                   << journal;
        const std::string notice = "the download was cut: dataset 4 incomplete, not kept\n";
        const Outcome imported = library({"import", file.string()});
        EXPECT_EQ(imported.status, kExitDatasetDropped);
        EXPECT_EQ(imported.out,
                  file.string() + ": 3 datasets (" + (journal.empty() ? "0" : "3") + " new)\n");
        EXPECT_EQ(imported.err, "nivaro-cli library import: " + file.string() + ": " + notice);
        // Both rounds write to the same out folder, hence --force.
        const Outcome converted =
            convert({file.string(), "--out", (dir / "out").string(), "--table", "--force"});
        EXPECT_EQ(converted.status, kExitDatasetDropped);
        EXPECT_NE(converted.err.find("nivaro-cli convert: " + notice), std::string::npos)
            << converted.err;
    }
    // Cut in its first dataset: no dataset, and why.
    const fs::path first = dir / "first.txt";
    // The first semicolon of the capture lies in dataset 1, so the cut leaves no complete dataset
    // at all. That is a plain failure with status 1, not the status for a dropped dataset.
    const std::size_t in_first = sample.find('\n', sample.find(";")) + 1;
    std::ofstream(first, std::ios::binary) << sample.substr(0, in_first);
    std::ofstream(first.string() + ".events", std::ios::binary)
        << "nivaro-link-events 1\ncut " << in_first << "\n";
    const Outcome imported = library({"import", first.string()});
    EXPECT_EQ(imported.status, 1);
    EXPECT_EQ(imported.err, "nivaro-cli library import: " + first.string() +
                                " holds no dataset; the download was cut: dataset 1 incomplete, "
                                "not kept\n");
}

TEST_F(LibraryCommandTest, ListFiltersAndFormats) {
    ASSERT_EQ(library({"import", kCapture}).status, 0);
    {
        // The inner scope releases lib before the commands below open the library themselves.
        auto lib = library::open_user_library();
        const auto all = lib->list({});
        // save_edit takes the label with its escape character, quotes and semicolon, so the checks
        // below show how each output format copes with them.
        lib->save_edit(all[1].id, {key::kLabel, "Site \"3\"; inlet\x1b"});
        lib->save_edit(all[2].id, {key::kLabel, "=HYPERLINK(\"x\")"});
    }
    Outcome r = library({"list"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Serial"), std::string::npos);
    // A saved label is one line like a typed one: its control character is a space.
    EXPECT_NE(r.out.find("Site \"3\"; inlet "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);

    r = library({"list", "--label", "site", "--format", "csv"});
    EXPECT_EQ(r.status, 0);
    // Two line feeds are the heading and one row. The filter text "site" finds "Site", so upper
    // and lower case do not matter.
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_NE(r.out.find(";\"Site \"\"3\"\"; inlet \";"), std::string::npos) << r.out;

    r = library({"list", "--label", "hyperlink", "--format", "csv"});
    EXPECT_NE(r.out.find(";\"'=HYPERLINK(\"\"x\"\")\";"), std::string::npos) << r.out;

    r = library({"list", "--label", "site", "--format", "json"});
    EXPECT_NE(r.out.find("\"Label\": \"Site \\\"3\\\"; inlet \""), std::string::npos) << r.out;

    r = library({"list", "--since", "2024-05-19", "--format", "csv"});
    // Three lines are the heading and two datasets, so the date leaves out the other two. The next
    // listing matches nothing and still prints its heading.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
    r = library({"list", "--serial", "nobody", "--until", "2030-01-01", "--format", "csv"});
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

TEST_F(LibraryCommandTest, ExportAppliesTheSavedEditsAndConvertOnlyWhenAsked) {
    ASSERT_EQ(library({"import", kCapture}).status, 0);
    {
        auto lib = library::open_user_library();
        lib->save_edit(lib->list({})[1].id, {key::kLabel, "Kitchen tap"});
    }
    Outcome r =
        library({"export", "--label", "kitchen", "--out", (dir / "lib").string(), "--table"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = convert({kCapture, "--out", (dir / "cv").string(), "--table", "--label", "2=Kitchen tap"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string table = read_file(dir / "cv" / "Nivaro_NV23-00412_results.csv");
    const std::string lib_table = read_file(dir / "lib" / "Nivaro_NV23-00412_results.csv");
    // The library's one row is the second row of convert's table, numbered 1.
    const std::size_t row2 = table.find("\n2;") + 2;
    // The offset of 2 skips the line feed and the row number and lands on the semicolon, as the
    // numbers differ: 2 in convert's table and 1 in the export.
    const std::size_t row1 = lib_table.find("\n1;") + 2;
    // The library side runs to the end of its file while convert's side stops after one line feed,
    // so equality also shows that the exported row is the last one.
    EXPECT_EQ(lib_table.substr(row1), table.substr(row2, table.find('\n', row2) + 1 - row2));

    r = convert({kCapture, "--out", (dir / "plain").string(), "--table"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir / "plain" / "Nivaro_NV23-00412_results.csv").find("Kitchen tap"),
              std::string::npos);
    r = convert({kCapture, "--out", (dir / "saved").string(), "--table", "--with-saved-edits"});
    ASSERT_EQ(r.status, 0);
    // The whole table is compared, so a saved label must give exactly the file that the same label
    // typed with --label gave.
    EXPECT_EQ(read_file(dir / "saved" / "Nivaro_NV23-00412_results.csv"), table);

    r = library({"export", "--label", "nothing", "--out", (dir / "none").string(), "--csv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no dataset"), std::string::npos);
}

// A label written into the library by another program, with line breaks, gives the CSV files a
// typed label gives: cleaned, it cannot forge a line.
TEST_F(LibraryCommandTest, ALabelFromTheLibraryIsCleanedLikeATypedOne) {
    ASSERT_EQ(library({"import", kCapture}).status, 0);
    // Holds a bare line feed and a CR LF pair, followed by text shaped like a heading and a data
    // row.
    const std::string forged = "Site 3\nElapsed(h);Fluorescence;\r\n0.0;999;";
    {
        auto lib = library::open_user_library();
        lib->save_edit(lib->list({})[1].id, {key::kLabel, forged});
    }
    Outcome r =
        convert({kCapture, "--out", (dir / "typed").string(), "--csv", "--label", "2=" + forged});
    ASSERT_EQ(r.status, 0) << r.err;
    r = convert({kCapture, "--out", (dir / "saved").string(), "--csv", "--with-saved-edits"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = library({"export", "--label", "site", "--out", (dir / "lib").string(), "--csv"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t files = 0;
    for (const auto& typed : fs::directory_iterator(dir / "typed")) {
        ++files;
        const std::string text = read_file(typed.path());
        EXPECT_EQ(read_file(dir / "saved" / typed.path().filename()), text);
        if (text.find("Site 3") == std::string::npos) continue;
        // Each control character becomes one space: one after "Site 3" for the line feed, and two
        // before "0.0" for the CR LF pair. The forged heading and row stay on the label's line.
        EXPECT_NE(text.find("Site 3 Elapsed(h);Fluorescence;  0.0;999;\n"), std::string::npos);
        // The export was filtered by the label, so its files are compared with the labelled
        // dataset's text only.
        for (const auto& exported : fs::directory_iterator(dir / "lib"))
            EXPECT_EQ(read_file(exported.path()), text);
    }
    // One file for each of the four datasets; without this count the loop would also pass on an
    // empty folder.
    EXPECT_EQ(files, 4u);
}

TEST_F(LibraryCommandTest, UsageErrors) {
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"remove"},
        {"import"},
        {"import", "--force"},
        {"list", "--since", "2024-13-01"},
        {"list", "--since", "yesterday"},
        {"list", "--format", "xml"},
        {"export", "--out", "x"},
        {"export", "--csv"},
        {"export", "--out", "x", "--csv", "--calibration", "1=1.6.35"},
    };
    for (const auto& args : bad) {
        const Outcome r = library(args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
        EXPECT_NE(r.err.find("Usage:"), std::string::npos);
    }
    EXPECT_EQ(library({"list", "--help"}).status, 0);
}

TEST_F(LibraryCommandTest, ADamagedLibraryIsToldAndLeftAloneWhileConvertWorks) {
    const std::string path = link::library_file();
    // Nothing has created the library's folder yet, and the stream below cannot create a file in a
    // folder that does not exist.
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << "not a library"; }
    Outcome r = library({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    // Without --with-saved-edits convert does not depend on the library, so the damage does not
    // stop it. With the option it must fail rather than write files that lack the edits.
    r = convert({kCapture, "--out", (dir / "cv").string(), "--csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    r = convert({kCapture, "--out", (dir / "cv2").string(), "--csv", "--with-saved-edits"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
    // No command may repair, replace or empty the damaged file, so its text is the same after all
    // three.
    EXPECT_EQ(read_file(path), "not a library");
}

// `download`'s edits while the library cannot take them: queued and said so, then saved by the
// next command that reaches the library; when they cannot be queued either, the command says
// they are lost to the library and fails.
TEST_F(LibraryCommandTest, DownloadEditsWaitInTheQueueOrAreToldLost) {
    DownloadFile read = read_download_file(kCapture);
    ASSERT_EQ(read.problem, DownloadFileProblem::None);
    const std::vector<Dataset> received = to_datasets(std::move(read.state));
    std::vector<Dataset> edited = received;
    // Only one label differs between received and edited, which is the 1 in "4 datasets and 1
    // edits" below.
    apply_edit(edited[1].header, {key::kLabel, "Kitchen tap"});

    const std::string path = link::library_file();
    fs::create_directories(fs::path(path).parent_path());
    { std::ofstream(path) << "not a library"; }
    std::ostringstream err;
    EXPECT_TRUE(record_download(received, edited, kCapture, err));
    EXPECT_NE(err.str().find("4 datasets and 1 edits wait in " + library::queue_file_of(path)),
              std::string::npos)
        << err.str();

    // With the damaged file moved away, the next command can start a new library and take in the
    // queue. The heading and one row found under "kitchen" show that the queued edit arrived with
    // its dataset.
    fs::rename(path, path + ".damaged");
    Outcome r = library({"list", "--label", "kitchen", "--format", "csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out << r.err;
    EXPECT_NE(library({"list", "--format", "csv"}).out.find(kCapture), std::string::npos);

    // Neither the library nor its queue can take them.
    fs::remove(library::queue_file_of(path));
    // A folder under the queue's own name keeps a file from being written there, so the queue
    // fails as well as the library.
    fs::create_directory(library::queue_file_of(path));
    fs::rename(path, path + ".good");
    { std::ofstream(path) << "not a library"; }
    std::ostringstream lost;
    EXPECT_FALSE(record_download(received, edited, kCapture, lost));
    EXPECT_NE(lost.str().find("the edits given are not in the library"), std::string::npos)
        << lost.str();
    std::ostringstream no_edits;
    // Library and queue are still blocked, but received is passed twice, so no edit can be lost
    // and the call returns true.
    EXPECT_TRUE(record_download(received, received, kCapture, no_edits));
}

}  // namespace
}  // namespace nivaro::cli
