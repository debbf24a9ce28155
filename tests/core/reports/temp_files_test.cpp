/*
 * These tests follow a temporary export file by its name, its age and its registration. The name
 * is built from the target's name and a number, and a stricter pattern decides which files a later
 * clean-up may remove. Clean-up by age handles what an earlier run left behind, while registration
 * handles a program stopped in the middle of a write. The signal tests run in a child process,
 * because the signal has to end a real process; the parent then looks at the exit status and the
 * folder.
 */
#include "core/reports/temp_files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "core/reports/file_writer.hpp"
#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

using testing::TempDir;

namespace fs = std::filesystem;

// Writes the file first and sets its times after that, since writing would make it new again. An
// age of 3600 puts both access and modification time one hour back.
void touch(const fs::path& p, int age_s) {
    std::ofstream(p) << "partial";
    const timespec when[2] = {{::time(nullptr) - age_s, 0}, {::time(nullptr) - age_s, 0}};
    ::utimensat(AT_FDCWD, p.c_str(), when, AT_SYMLINK_NOFOLLOW);
}

TEST(TempFiles, NamesFollowOnePattern) {
    // The number is padded to six digits, so 42 becomes 000042 and 999999 just fills the space.
    EXPECT_EQ(temp_file_name("Nivaro_A_B.csv", 42), ".Nivaro_A_B.csv.tmp000042");
    EXPECT_EQ(temp_file_name("report.pdf", 999999), ".report.pdf.tmp999999");
    struct Case {
        const char* name;
        bool matches;
    };
    // A match needs the leading dot, the "Nivaro_" prefix, a csv or pdf ending and exactly six
    // digits. Being strict here keeps the clean-up away from files that only look similar.
    const Case cases[] = {
        {".Nivaro_A_B.csv.tmp000042", true},
        {".Nivaro__datasets.pdf.tmp123456", true},
        {".Nivaro_A_B.csv.tmp00004", false},    // five digits
        {".Nivaro_A_B.csv.tmp0000421", false},  // seven
        {".Nivaro_A_B.csv.tmp00004x", false},
        {".Nivaro_A_B.txt.tmp000042", false},
        {".report.csv.tmp000042", false},  // a name the user chose in the window
        {"Nivaro_A_B.csv.tmp000042", false},
        {".Nivaro_A_B.csv", false},
        {"Nivaro_A_B.csv", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_export_temp_file_name(c.name), c.matches) << c.name;
}

TEST(TempFiles, StaleOnesOfExportsAreRemovedAndNothingElse) {
    TempDir dir;
    // One hour counts as stale and five seconds do not, so a file another program is still writing
    // is left to it.
    const int old = 3600;
    touch(dir / ".Nivaro_A.csv.tmp000001", old);  // removed
    touch(dir / ".Nivaro_A.pdf.tmp000002", old);  // removed
    touch(dir / ".Nivaro_B.csv.tmp000003", 5);    // being written by someone: kept
    touch(dir / ".mine.csv.tmp000004", old);      // not an export's name: kept
    touch(dir / "Nivaro_A.csv", old);             // a finished export: kept
    touch(dir / "elsewhere", old);
    fs::create_symlink(dir / "elsewhere", dir / ".Nivaro_L.csv.tmp000005");  // kept
    fs::create_directory(dir / ".Nivaro_D.csv.tmp000006");                   // kept
    std::vector<std::string> removed = remove_stale_temp_files(dir.path().string());
    // A folder is listed in no fixed order, so both lists are sorted before they are compared.
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed,
              (std::vector<std::string>{".Nivaro_A.csv.tmp000001", ".Nivaro_A.pdf.tmp000002"}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".Nivaro_B.csv.tmp000003", ".Nivaro_D.csv.tmp000006",
                                              ".Nivaro_L.csv.tmp000005", ".mine.csv.tmp000004",
                                              "Nivaro_A.csv", "elsewhere"}));
    // A folder that does not exist gives an empty list and no exception.
    EXPECT_TRUE(remove_stale_temp_files((dir / "missing").string()).empty());
}

// A child process registers a temporary file and is stopped by a signal: the file goes, the
// program ends as the signal ends it, and a registration that ended is not touched.
TEST(TempFiles, StopSignalsRemoveTheFilesBeingWritten) {
    // A closed terminal (SIGHUP) and Ctrl-\ (SIGQUIT) as well as Ctrl-C and SIGTERM.
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(sig);
        TempDir dir;
        const fs::path writing = dir / ".Nivaro_A.csv.tmp000001";
        const fs::path finished = dir / ".Nivaro_B.csv.tmp000002";
        // The child ends by the signal or by _exit, neither of which runs destructors, so its copy
        // of dir does not delete the folder before the parent has looked.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit no_core{0, 0};  // SIGQUIT would dump one
            ::setrlimit(RLIMIT_CORE, &no_core);
            remove_temp_files_on_stop_signals();
            {
                // The registration ends with this inner block while the file stays. It must then
                // survive the signal, as a finished export does.
                std::ofstream(finished) << "x";
                TempFileRegistration done(finished.string());
            }
            std::ofstream(writing) << "x";
            // Still alive when the signal is raised, so this is the file that must go.
            TempFileRegistration in_progress(writing.string());
            ::raise(sig);
            ::_exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The status must name the signal itself. A handler that removed the file and then called
        // exit would fail here, and a shell could not tell that the program was stopped.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_FALSE(fs::exists(writing));
        EXPECT_TRUE(fs::exists(finished));
    }
}

TEST(TempFiles, AnIgnoredSignalStaysIgnored) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Ignored before the handlers are set up, as a parent process can pass it on; nohup does
        // this with SIGHUP.
        std::signal(SIGTERM, SIG_IGN);
        remove_temp_files_on_stop_signals();
        ::raise(SIGTERM);
        ::_exit(7);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Code 7 can only come from the line after the raise, so the child outlived the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

}  // namespace
}  // namespace nivaro
