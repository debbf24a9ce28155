// nivaro-cli library edit, history, verify, settings and export --history on a scratch data
// folder: the window's rules for edits, a reason when the library asks for one, user text kept
// as text, and a row changed by hand named by verify.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/cli/commands.hpp"
#include "core/link/capture_files.hpp"
#include "support/cli_outcome.hpp"
#include "support/scoped_data_home.hpp"
#include "support/scoped_identity.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Runs run_library on a library filled from one capture and reads back what each command printed,
// returned and recorded. The fixture gives every test its own data folder and imports the capture
// first, so each starts with datasets 1 to 4 and one history row for each. Edits and settings
// changes then append history rows, which the tests read as CSV, JSON or an exported file. One
// test also opens the database directly with SQLite, to change a row without going through the
// commands.
const std::string kCapture = std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt";

using Outcome = testing::CliOutcome;

class LibraryAuditTest : public ::testing::Test {
  protected:
    // Must stay above data_home: members are built in declaration order, and the data folder's
    // path is made from dir.
    TempDir dir;
    testing::ScopedDataHome data_home{(dir / "data").string()};
    testing::ScopedIdentity identity{"lab-tech", "PC-7"};

    void SetUp() override { ASSERT_EQ(library({"import", kCapture}).status, 0); }

    Outcome library(std::vector<std::string> args) { return testing::run_cli(run_library, args); }
    std::string history_csv() { return library({"history", "--format", "csv"}).out; }
};

TEST_F(LibraryAuditTest, EditsFollowTheWindowsRulesAndEnterTheHistory) {
    Outcome r = library({"edit", "2", "--label", "site\n3", "--fluo-manual", "3.3", "--reason",
                         "=HYPERLINK(\"x\")"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("dataset 2: Label (none) → site 3"), std::string::npos) << r.out;
    r = library({"list", "--format", "csv"});
    EXPECT_NE(r.out.find(";site 3;"), std::string::npos) << r.out;  // cleaned to one line
    // Kept as the baseline: the refused and the unchanged edits below must leave the history equal
    // to this text, byte for byte.
    const std::string csv = history_csv();
    // A formula-looking reason stays text; who and the computer come from the system.
    EXPECT_NE(csv.find(";2;"), std::string::npos);
    // The empty field after Label is the old value, as the dataset had no label. The reason gets a
    // leading apostrophe, and its inner quotes are doubled because the field itself is quoted.
    EXPECT_NE(csv.find(";lab-tech;PC-7;Label;;site 3;\"'=HYPERLINK(\"\"x\"\")\";"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(";Fluorescence Detection(Manual);;3."), std::string::npos) << csv;

    // Refused edits write nothing, not even the ones before them in the same command.
    struct Case {
        std::vector<std::string> args;
        std::string says;
    };
    // In the first and third case the label is valid and only a later option is refused, so a
    // label saved too early would show up in the history. The long texts are 1001 characters, one
    // over the limit of 1000.
    const Case refused[] = {
        {{"edit", "2", "--label", "ok", "--calibration", "NOPE"}, "not a choice"},
        {{"edit", "2", "--label", std::string(1001, 'x')}, "1000"},
        {{"edit", "2", "--label", "ok", "--reason", std::string(1001, 'r')}, "1000"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.says);
        r = library(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(history_csv(), csv);
    }
    // The command line is well formed and only the dataset is unknown, so the status is 1 and not
    // the 2 of a refused value.
    r = library({"edit", "99", "--label", "x"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no dataset 99"), std::string::npos) << r.err;
    // The same label again changes nothing and writes nothing.
    r = library({"edit", "2", "--label", "site 3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "dataset 2: nothing changed\n");
    EXPECT_EQ(history_csv(), csv);
    EXPECT_EQ(library({"verify"}).status, 0);
}

TEST_F(LibraryAuditTest, AReasonIsRequiredWhenTheLibraryAsksForOne) {
    EXPECT_EQ(library({"settings"}).out, "ask-for-reason: no\n");
    EXPECT_EQ(library({"edit", "1", "--label", "a"}).status, 0);
    Outcome r = library({"settings", "--ask-for-reason", "yes"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ask-for-reason: yes\n");
    r = library({"edit", "1", "--label", "b"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--reason"), std::string::npos) << r.err;
    // Three spaces count as no reason, so the option being present is not enough.
    EXPECT_EQ(library({"edit", "1", "--label", "b", "--reason", "   "}).status, 2);  // blank
    EXPECT_EQ(library({"edit", "1", "--label", "b", "--reason", "sheet"}).status, 0);
    // Turning it off is a change too: it needs a reason while it is on.
    EXPECT_EQ(library({"settings", "--ask-for-reason", "no"}).status, 2);
    r = library({"settings", "--ask-for-reason", "no", "--reason", "audit over"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(library({"edit", "1", "--label", "c"}).status, 0);
    const std::string csv = history_csv();
    // The setting's changes are history rows too. Off is recorded as an empty value: turning it on
    // reads as empty to yes without a reason, and turning it off as yes to empty with the reason
    // given.
    EXPECT_NE(csv.find(";lab-tech;PC-7;Ask for a reason;;yes;;"), std::string::npos) << csv;
    EXPECT_NE(csv.find(";Ask for a reason;yes;;audit over;"), std::string::npos) << csv;
}

TEST_F(LibraryAuditTest, VerifyNamesARowChangedByHand) {
    ASSERT_EQ(library({"edit", "3", "--label", "site 3", "--reason", "typo"}).status, 0);
    Outcome r = library({"verify"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Four rows from the import and one from the edit make 5, so the label edit is the row with id
    // 5 that is altered below.
    EXPECT_EQ(r.out, "library verified: 5 history rows and 4 datasets as the program wrote them\n");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(link::library_file().c_str(), &db), SQLITE_OK);
    // Written straight to the table, past the program's own code, so the row no longer matches
    // what the program recorded for it.
    ASSERT_EQ(sqlite3_exec(db, "UPDATE history SET reason = 'approved' WHERE id = 5", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    r = library({"verify"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("history row 5 (dataset 3, Label)"), std::string::npos) << r.err;
}

TEST_F(LibraryAuditTest, HistoryFormatsAndExport) {
    ASSERT_EQ(library({"edit", "4", "--label", "pool", "--reason", "a;b"}).status, 0);
    Outcome r = library({"history", "4"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Received"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(none) → pool"), std::string::npos) << r.out;
    r = library({"history", "4", "--format", "json"});
    EXPECT_NE(r.out.find("\"Dataset\": 4, "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"Reason\": \"a;b\""), std::string::npos) << r.out;
    EXPECT_EQ(library({"history", "1", "--format", "csv"}).out.find("pool"), std::string::npos);

    const fs::path out = dir / "out";
    // The label filter selects dataset 4 alone, and the history file then holds only that
    // dataset's rows. --history is enough as the kind of output; an export with none is a usage
    // error.
    r = library({"export", "--label", "pool", "--out", out.string(), "--history"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = read_file(out / "Nivaro_history.csv");
    EXPECT_EQ(csv.rfind("Row;Dataset;Changed At (UTC);", 0), 0u) << csv;
    EXPECT_NE(csv.find(";\"a;b\";"), std::string::npos) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3);  // heading, receipt, label
    // An existing history file is kept unless --force, and checked before any file is written.
    r = library({"export", "--out", out.string(), "--history", "--table"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Nivaro_history.csv"), std::string::npos) << r.err;
    // Still one entry in the folder: the history file was already there, so the table asked for in
    // the same command was not written either.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
    r = library({"export", "--out", out.string(), "--history", "--table", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This export has no label filter, so it carries the rows of all four datasets and must be
    // longer than the one for dataset 4.
    EXPECT_GT(read_file(out / "Nivaro_history.csv").size(), csv.size());
}

TEST_F(LibraryAuditTest, UsageErrors) {
    // Each line breaks one rule of the command line, such as a missing change, a second dataset, a
    // negative value or an empty text. Dataset 0 is refused here with status 2, while a number
    // that is merely unknown, like 99 above, gives 1.
    const std::vector<std::string> cases[] = {
        {"edit"},
        {"edit", "2"},
        {"edit", "x2", "--label", "a"},
        {"edit", "2", "3", "--label", "a"},
        {"edit", "2", "--fluo-manual", "-1"},
        {"edit", "2", "--label", ""},
        {"edit", "2", "--label", "a", "--reason", ""},
        {"history", "--format", "xml"},
        {"history", "0"},
        {"verify", "now"},
        {"settings", "--ask-for-reason", "maybe"},
        {"export", "--out", "x"},
    };
    for (const auto& args : cases) {
        const Outcome r = library(args);
        EXPECT_EQ(r.status, 2) << args.at(0) << " " << r.err;
    }
}

}  // namespace
}  // namespace nivaro::cli
