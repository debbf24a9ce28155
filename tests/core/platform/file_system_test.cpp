#include "core/platform/file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

#ifdef _WIN32
#include "core/platform/win32_text.hpp"
#endif

namespace nivaro {
namespace {

#ifdef _WIN32
using testing::read_file;
using testing::TempDir;

void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opens `path` the way a virus scanner does for a moment: shared with nobody.
HANDLE hold(const std::string& path) {
    return ::CreateFileW(platform::widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FileSystem, RenamesAndRemovalsWaitForAFileHeldForAMoment) {
    TempDir dir;
    const std::string from = (dir.path() / "new.csv").string();
    const std::string to = (dir.path() / "Nivaro_1.csv").string();
    write(from, "new");
    write(to, "old");

    HANDLE held = hold(to);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::thread scanner([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CloseHandle(held);
    });
    EXPECT_EQ(platform::rename_file(from, to, true), 0);
    scanner.join();
    EXPECT_EQ(read_file(to), "new");

    // Held for long: the error, as before, and the file untouched.
    write(from, "newer");
    held = hold(to);
    EXPECT_EQ(platform::rename_file(from, to, true), EACCES);
    EXPECT_EQ(platform::remove_file(to), EACCES);
    ::CloseHandle(held);
    EXPECT_EQ(read_file(to), "new");

    held = hold(to);
    scanner = std::thread([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CloseHandle(held);
    });
    EXPECT_EQ(platform::remove_file(to), 0);
    scanner.join();
}
#endif

}  // namespace
}  // namespace nivaro
