// The steps both export writers share: the checks before a file is written, a temporary file
// under a name not taken yet, registered before a stop signal can end the program, and a
// temporary file that could not be written or kept is never left behind.
#include "core/reports/temp_file_write.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "core/reports/temp_files.hpp"
#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

// The read-only state is told before the existing name: without permission to replace,
// read-only.csv gives PermissionRefused and not Exists. A reason comes with each refusal and is
// empty otherwise.
TEST(TempFileWrite, CheckTargetRefusesReadOnlyFilesAndUnaskedReplacements) {
    TempDir dir;
    // The unnamed stream is closed at the end of its statement, so the text is on file before the
    // mode changes.
    std::ofstream(dir / "existing.csv") << "kept";
    std::ofstream(dir / "read-only.csv") << "kept";
    ::chmod((dir / "read-only.csv").c_str(), 0444);
    struct Case {
        const char* name;
        bool replace;
        WriteOutcome outcome;
    };
    // Written means here that nothing speaks against the write; check_target is the only call
    // made.
    for (const Case& c : {
             Case{"missing.csv", false, WriteOutcome::Written},
             Case{"missing.csv", true, WriteOutcome::Written},
             Case{"existing.csv", false, WriteOutcome::Exists},
             Case{"existing.csv", true, WriteOutcome::Written},
             Case{"read-only.csv", true, WriteOutcome::PermissionRefused},
             Case{"read-only.csv", false, WriteOutcome::PermissionRefused},
         }) {
        const WriteResult r = check_target((dir / c.name).string(), c.replace);
        EXPECT_EQ(r.outcome, c.outcome) << c.name << " replace " << c.replace;
        EXPECT_EQ(r.reason.empty(), c.outcome == WriteOutcome::Written) << c.name;
    }
}

TEST(TempFileWrite, ATakenNameIsPassedOverAndTheFileIsKeptBeforeItIsUsed) {
    TempDir dir;
    const std::string taken = temp_file_name("a.csv", 7);
    std::ofstream(dir / taken) << "another writer's";
    // The number 7 is taken and comes up twice, so two attempts must fail before 8 succeeds. The
    // list holds no fourth number, so create_temp_file may ask three times at most.
    std::vector<unsigned> numbers = {7, 7, 8};
    auto number = [&] {
        const unsigned n = numbers.front();
        numbers.erase(numbers.begin());
        return n;
    };
    TempFile file;
    bool existed_when_kept = false;
    // The callback looks for the file while create_temp_file is still running, which shows that
    // the file exists by the time it is to be registered.
    const WriteResult r =
        create_temp_file(dir.path().string(), "a.csv", number, file, [&](const TempFile& f) {
            existed_when_kept = fs::exists(f.path);
            return WriteResult{};
        });
    ASSERT_TRUE(r.written()) << r.reason;
    EXPECT_EQ(file.name, temp_file_name("a.csv", 8));
    EXPECT_EQ(fs::path(file.path), dir / file.name);
    EXPECT_TRUE(existed_when_kept);
    // The other writer's file still has its text, so the taken name was not opened for writing and
    // emptied.
    EXPECT_EQ(read_file(dir / taken), "another writer's");

    ASSERT_TRUE(fill_temp_file(file, "1;2\n", false).written());
    // fcntl gives -1 for a descriptor that is not open, so fill_temp_file has closed it.
    EXPECT_EQ(::fcntl(file.fd, F_GETFD), -1);  // closed
    EXPECT_EQ(read_file(file.path), "1;2\n");
}

TEST(TempFileWrite, AFileNotKeptOrNotWrittenIsRemoved) {
    TempDir dir;
    TempFile file;
    // A refusal by the callback comes back with its own outcome and reason, and the file just
    // created is removed.
    const WriteResult refused = create_temp_file(
        dir.path().string(), "b.pdf", [] { return 1u; }, file,
        [](const TempFile&) {
            return WriteResult{WriteOutcome::Failed, "too many"};
        });
    EXPECT_EQ(refused.outcome, WriteOutcome::Failed);
    EXPECT_EQ(refused.reason, "too many");
    EXPECT_FALSE(fs::exists(dir / temp_file_name("b.pdf", 1)));

    // The write fails (the file is no longer open): nothing stays.
    ASSERT_TRUE(create_temp_file(
                    dir.path().string(), "b.pdf", [] { return 2u; }, file,
                    [](const TempFile&) { return WriteResult{}; })
                    .written());
    ::close(file.fd);
    // The descriptor is already closed, so only the path in file still leads to what has to be
    // removed.
    const WriteResult failed = fill_temp_file(file, "bytes", true);
    EXPECT_EQ(failed.outcome, WriteOutcome::Failed);
    EXPECT_FALSE(failed.reason.empty());
    EXPECT_FALSE(fs::exists(file.path));
}

}  // namespace
}  // namespace nivaro
