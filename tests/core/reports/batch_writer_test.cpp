// A batch of files: all or the ones before a failure under their names, never a temporary file
// left behind, and the rules of the single-file writer for existing and read-only files.
#include "core/reports/batch_writer.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// Directory order is unspecified, hence the sort. Temporary files are listed too, so comparing the
// whole list or its size also shows leftovers.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string in(const TempDir& dir, const std::string& name) {
    return (dir / name).string();
}

TEST(BatchWriter, WritesEveryFileThenNamesThemInOrder) {
    TempDir dir;
    std::ofstream(dir / "Nivaro_old.csv") << "old";
    std::vector<std::string> renamed;
    {
        // The inner block destroys the writer before the folder is listed, so its cleanup is part
        // of what is checked.
        BatchWriter writer(dir.path().string(), true, 3);
        // Added as b, a, old, which is not alphabetical, so the check on `renamed` can tell the
        // order of adding from a sorted one.
        EXPECT_TRUE(writer.add(in(dir, "Nivaro_b.csv"), "b").written());
        EXPECT_TRUE(writer.add(in(dir, "Nivaro_a.csv"), "a").written());
        EXPECT_TRUE(writer.add(in(dir, "Nivaro_old.csv"), "new").written());
        // Nothing is under its name before the commit.
        EXPECT_FALSE(fs::exists(dir / "Nivaro_a.csv"));
        EXPECT_EQ(read_file(dir / "Nivaro_old.csv"), "old");
        // The callback gets the final path of a file once it has its name.
        EXPECT_TRUE(writer.commit([&](const std::string& p) { renamed.push_back(p); }).written());
    }
    EXPECT_EQ(renamed, (std::vector<std::string>{in(dir, "Nivaro_b.csv"), in(dir, "Nivaro_a.csv"),
                                                 in(dir, "Nivaro_old.csv")}));
    EXPECT_EQ(names_in(dir.path()),
              (std::vector<std::string>{"Nivaro_a.csv", "Nivaro_b.csv", "Nivaro_old.csv"}));
    EXPECT_EQ(read_file(dir / "Nivaro_a.csv"), "a");
    EXPECT_EQ(read_file(dir / "Nivaro_old.csv"), "new");
}

TEST(BatchWriter, KeepsWhatItMayNotReplace) {
    TempDir dir;
    std::ofstream(dir / "Nivaro_there.csv") << "there";
    std::ofstream(dir / "Nivaro_locked.csv") << "locked";
    // Without write permission the file must be refused even by the writer that may replace.
    fs::permissions(dir / "Nivaro_locked.csv", fs::perms::owner_read);
    BatchWriter keep(dir.path().string(), false, 1);
    // Both refusals come from add() itself, before any commit.
    EXPECT_EQ(keep.add(in(dir, "Nivaro_there.csv"), "x").outcome, WriteOutcome::Exists);
    BatchWriter force(dir.path().string(), true, 1);
    EXPECT_EQ(force.add(in(dir, "Nivaro_locked.csv"), "x").outcome,
              WriteOutcome::PermissionRefused);
    EXPECT_EQ(read_file(dir / "Nivaro_there.csv"), "there");
    EXPECT_EQ(read_file(dir / "Nivaro_locked.csv"), "locked");
    // Both writers are still alive here, so a refused add() must leave nothing behind without help
    // from the destructor.
    EXPECT_EQ(names_in(dir.path()).size(), 2u);  // no temporary file
}

// Another program takes a name between the write and the rename: its file is kept, the files
// before it are named, it and the later ones are removed.
TEST(BatchWriter, StopsAtANameTakenMeanwhile) {
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace);
        TempDir dir;
        std::vector<std::string> renamed;
        {
            BatchWriter writer(dir.path().string(), replace, 3);
            ASSERT_TRUE(writer.add(in(dir, "Nivaro_1.csv"), "1").written());
            ASSERT_TRUE(writer.add(in(dir, "Nivaro_2.csv"), "2").written());
            ASSERT_TRUE(writer.add(in(dir, "Nivaro_3.csv"), "3").written());
            // Planted after add() found the name free, so only commit() can notice it.
            std::ofstream(dir / "Nivaro_2.csv") << "other";
            // With replacing asked, a read-only file is still never replaced.
            if (replace) fs::permissions(dir / "Nivaro_2.csv", fs::perms::owner_read);
            const WriteResult r =
                writer.commit([&](const std::string& p) { renamed.push_back(p); });
            // The same clash has two outcomes: without replacing, the name is simply taken; with
            // it, the read-only mode is what refuses.
            EXPECT_EQ(r.outcome, replace ? WriteOutcome::PermissionRefused : WriteOutcome::Exists);
        }
        // The callback ran for the first file only; commit() stops at the second and does not go
        // on to the third.
        EXPECT_EQ(renamed, std::vector<std::string>{in(dir, "Nivaro_1.csv")});
        // Nivaro_1.csv stays although the batch failed: names already given are not taken back.
        EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"Nivaro_1.csv", "Nivaro_2.csv"}));
        EXPECT_EQ(read_file(dir / "Nivaro_2.csv"), "other");
    }
}

TEST(BatchWriter, LeavesNoTemporaryFileWithoutACommitOrAfterAStopSignal) {
    TempDir dir;
    {
        BatchWriter writer(dir.path().string(), false, 2);
        ASSERT_TRUE(writer.add(in(dir, "Nivaro_1.csv"), "1").written());
        // The one entry is the temporary file, which proves that names_in() would see a leftover.
        EXPECT_EQ(names_in(dir.path()).size(), 1u);
    }
    // Destroying the writer without a commit removes what it had written.
    EXPECT_TRUE(names_in(dir.path()).empty());

#ifndef _WIN32  // a forked child stopped by a signal
    // Both signals use the same folder, so the first child must leave it empty for the second
    // check to mean anything.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves only by the signal or _exit, so it never returns into the test runner
        // and its copy of `dir` does not delete the parent's folder.
        if (child == 0) {
            remove_temp_files_on_stop_signals();
            // Still alive when the signal arrives, and its destructor does not run then, so the
            // removal has to come from the signal handling.
            BatchWriter writer(dir.path().string(), false, 3);
            for (const char* name : {"Nivaro_1.csv", "Nivaro_2.csv", "Nivaro_3.csv"})
                if (!writer.add(in(dir, name), "x").written()) ::_exit(1);
            ::raise(sig);
            ::_exit(0);  // not reached
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The child must still die of the signal after cleaning up. A failed add() ends in
        // _exit(1), which is a normal exit and fails here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_TRUE(names_in(dir.path()).empty());
    }
#endif
}

}  // namespace
}  // namespace nivaro
