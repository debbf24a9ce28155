#include "core/reports/file_writer.hpp"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#ifdef __linux__
// The writer's no-replace rename, taken over for one test: "another program" creates the target
// right before the rename, where no check can see it. When `fake_einval` is set, the rename acts
// as on a file system without RENAME_NOREPLACE, so the hard-link fallback is the one that runs.
namespace rename_race {
const char* plant_at = nullptr;  // armed while set
bool fake_einval = false;
int planted = 0;
}  // namespace rename_race

extern "C" int renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                         unsigned int flags) noexcept {
    if (rename_race::plant_at && std::string_view(newpath) == rename_race::plant_at) {
        std::ofstream(newpath) << "the other program's file";
        ++rename_race::planted;
        if (rename_race::fake_einval) {
            errno = EINVAL;
            return -1;
        }
    }
    return static_cast<int>(::syscall(SYS_renameat2, olddirfd, oldpath, newdirfd, newpath, flags));
}
#endif

namespace nivaro {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What is at the target before, whether replacing is asked, and what must come of it. The
// rules hold for root too: a read-only file is refused by its mode, not by access().
TEST(FileWriter, ReplacesOnlyWhatItMayAndNeverThroughALink) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& target, const fs::path& elsewhere)> before;
        bool replace;
        WriteOutcome outcome;
        bool target_is_new_file;  // afterwards a regular file holding the new content
    };
    const auto file = [](const fs::path& t, const fs::path&) { std::ofstream(t) << "old"; };
    const auto read_only = [](const fs::path& t, const fs::path&) {
        std::ofstream(t) << "old";
        fs::permissions(t, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    };
    const auto link = [](const fs::path& t, const fs::path& e) {
        std::ofstream(e) << "elsewhere";
        fs::create_symlink(e, t);
    };
    const auto dangling = [](const fs::path& t, const fs::path& e) { fs::create_symlink(e, t); };
    const Case cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, false, WriteOutcome::Written,
         true},
        {"a file, kept", file, false, WriteOutcome::Exists, false},
        {"a file, replaced", file, true, WriteOutcome::Written, true},
        {"a read-only file", read_only, true, WriteOutcome::PermissionRefused, false},
        {"a link, kept", link, false, WriteOutcome::Exists, false},
        {"a link, replaced itself", link, true, WriteOutcome::Written, true},
        {"a dangling link, kept", dangling, false, WriteOutcome::Exists, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string pattern = (fs::temp_directory_path() / "nivaro-writer-XXXXXX").string();
        const fs::path dir = ::mkdtemp(pattern.data());
        const fs::path target = dir / "Nivaro_A.csv";
        const fs::path elsewhere = dir / "elsewhere.txt";
        c.before(target, elsewhere);
        const std::string had = fs::exists(elsewhere) ? slurp(elsewhere) : "";
        const std::string old = fs::exists(target) ? slurp(target) : "";

        const WriteResult r = write_file_atomically(target.string(), "new", c.replace);
        EXPECT_EQ(r.outcome, c.outcome) << r.reason;
        if (c.target_is_new_file) {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_EQ(slurp(target), "new");
        } else {
            EXPECT_EQ(fs::exists(target) ? slurp(target) : "", old);
        }
        if (!had.empty()) {
            EXPECT_EQ(slurp(elsewhere), had);  // a link's target is never written
        }
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
        fs::remove_all(dir);
    }
}

#ifdef __linux__
// A file that appears between the writer's check and its rename is kept, and the write says
// Exists: with RENAME_NOREPLACE and with its hard-link fallback alike.
TEST(FileWriter, AFileAppearingBeforeTheRenameIsKept) {
    for (const bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "hard-link fallback" : "RENAME_NOREPLACE");
        std::string pattern = (fs::temp_directory_path() / "nivaro-writer-XXXXXX").string();
        const fs::path dir = ::mkdtemp(pattern.data());
        const std::string target = (dir / "Nivaro_A.csv").string();
        rename_race::plant_at = target.c_str();
        rename_race::fake_einval = fallback;
        rename_race::planted = 0;
        const WriteResult r = write_file_atomically(target, "new", false);
        rename_race::plant_at = nullptr;
        EXPECT_EQ(rename_race::planted, 1);  // the race did happen
        EXPECT_EQ(r.outcome, WriteOutcome::Exists) << r.reason;
        EXPECT_EQ(slurp(target), "the other program's file");
        for (const auto& e : fs::directory_iterator(dir))
            EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path();
        fs::remove_all(dir);
    }
}
#endif

}  // namespace
}  // namespace nivaro
