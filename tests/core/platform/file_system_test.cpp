/*
 * Exercises the Windows file calls in the two situations that break simple code: another program
 * holding a file, and paths beyond the classic length limit. The first test locks a file with an
 * unshared handle and expects rename and removal to wait a moment, then give up with EACCES. The
 * second only compares path texts, and the third uses such long paths on real folders and files.
 * Calls report by return value or through an err out-parameter. Outside Windows no test is
 * compiled.
 */
#include "core/platform/file_system.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/temp_dir.hpp"

#ifdef _WIN32
#include "core/platform/path_text.hpp"
#include "core/platform/win32_text.hpp"
#include "core/reports/file_writer.hpp"
#endif

namespace nivaro {
namespace {

#ifdef _WIN32
using platform::narrow;
using platform::widen;
using testing::read_file;
using testing::TempDir;

// The temporary stream closes at the end of the statement, so no handle of the test's own is open
// when hold() asks for the file unshared. An existing file is truncated.
void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Opens `path` the way a virus scanner does for a moment: shared with nobody.
HANDLE hold(const std::string& path) {
    // A share mode of 0 makes other opens fail until the handle is closed; the caller must close
    // it.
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
    // The file is released only after 100 ms, while the rename below is already trying, so a
    // single attempt would fail.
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
    // Nobody closes the handle during this call, so the rename has to give up by itself.
    EXPECT_EQ(platform::rename_file(from, to, true), EACCES);
    EXPECT_EQ(platform::remove_file(to), EACCES);
    ::CloseHandle(held);
    // Read only after the handle is closed, since the unshared open would refuse this read too.
    EXPECT_EQ(read_file(to), "new");

    held = hold(to);
    // Assigning to a thread that is still joinable ends the program, so the join above must come
    // first.
    scanner = std::thread([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ::CloseHandle(held);
    });
    EXPECT_EQ(platform::remove_file(to), 0);
    scanner.join();
}

// Wine takes paths of any length, so these check the form the wide calls get; Windows without
// long paths enabled refuses a long path that lacks it.
TEST(FileSystem, LongPathsGoToTheWideCallsWithTheirPrefix) {
    using platform::long_path_form;
    using platform::wide_path;
    // Drive and share paths get the prefix whatever their length; prefixed and device paths stay
    // as they are. So do "data\a.csv" and "C:a.csv", which depend on a current folder and are not
    // full paths.
    const struct {
        std::wstring full, expected;
    } forms[] = {
        {L"C:\\data\\a.csv", L"\\\\?\\C:\\data\\a.csv"},
        {L"d:\\a", L"\\\\?\\d:\\a"},
        {L"\\\\lab-nas\\share\\a.csv", L"\\\\?\\UNC\\lab-nas\\share\\a.csv"},
        {L"\\\\?\\C:\\data", L"\\\\?\\C:\\data"},
        {L"\\\\?\\UNC\\lab-nas\\share", L"\\\\?\\UNC\\lab-nas\\share"},
        {L"\\\\.\\COM5", L"\\\\.\\COM5"},
        {L"data\\a.csv", L"data\\a.csv"},
        {L"C:a.csv", L"C:a.csv"},
    };
    for (const auto& f : forms) EXPECT_EQ(long_path_form(f.full), f.expected) << narrow(f.full);

    // With "C:\" in front: one character short of the limit, and at it.
    const std::string below(platform::kLongPathFrom - 4, 'a'), at(platform::kLongPathFrom - 3, 'a');
    EXPECT_EQ(wide_path("C:\\" + below), L"C:\\" + widen(below));
    EXPECT_EQ(wide_path("C:\\" + at), L"\\\\?\\C:\\" + widen(at));
    // wide_path, unlike long_path_form, adds the prefix only to long paths.
    EXPECT_EQ(wide_path("C:\\short\\a.csv"), L"C:\\short\\a.csv");
    // Made tidy first: the prefix turns off the system's own tidying.
    const std::string part(150, 'b');
    EXPECT_EQ(wide_path("C:/lab/./old/../" + part + "/" + part + "/a.csv"),
              L"\\\\?\\C:\\lab\\" + widen(part) + L"\\" + widen(part) + L"\\a.csv");
    EXPECT_EQ(wide_path("\\\\lab-nas\\share\\" + part + "\\" + part),
              L"\\\\?\\UNC\\lab-nas\\share\\" + widen(part) + L"\\" + widen(part));
    wchar_t current[MAX_PATH * 2];
    const DWORD n = ::GetCurrentDirectoryW(MAX_PATH * 2, current);
    ASSERT_GT(n, 2u);
    std::wstring relative_expected = current;
    // A drive root such as "C:\" already ends in a backslash; other folders do not.
    if (relative_expected.back() != L'\\') relative_expected += L'\\';
    // A long relative path is made absolute first, as the prefix is only valid on full paths.
    EXPECT_EQ(wide_path(part + "\\" + part),
              L"\\\\?\\" + relative_expected + widen(part) + L"\\" + widen(part));
    EXPECT_EQ(wide_path("\\\\.\\COM5"), L"\\\\.\\COM5");
    EXPECT_EQ(wide_path(""), L"");
}

// Folders and files past 260 characters: created, written, renamed, told and removed.
TEST(FileSystem, WritesRenamesAndRemovesUnderALongPath) {
    TempDir dir;
    std::string folder = platform::text_of(dir.path());
    // Five levels of 61 characters give 305, so the path is long enough wherever the temporary
    // folder lies.
    for (const char c : {'a', 'b', 'c', 'd', 'e'}) folder += "\\" + std::string(60, c);
    ASSERT_GT(folder.size(), 300u);
    ASSERT_EQ(ensure_directory(folder), "");
    int err = 0;
    EXPECT_EQ(platform::path_kind(folder, true, err), platform::PathKind::Folder);
    const std::string from = folder + "\\new.csv", to = folder + "\\Nivaro_1.csv";
    const int fd = platform::create_new_file(from, err);
    ASSERT_GE(fd, 0) << err;
    EXPECT_TRUE(platform::write_all(fd, "new", err));
    EXPECT_EQ(platform::close_file(fd), 0);
    EXPECT_EQ(platform::rename_file(from, to, false), 0);
    EXPECT_EQ(platform::path_kind(to, false, err), platform::PathKind::File);
    std::ifstream in(platform::os_path_of(to), std::ios::binary);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "new");
    // An open stream could make the removal below fail on Windows.
    in.close();
    EXPECT_EQ(platform::remove_file(to), 0);
    EXPECT_EQ(platform::path_kind(to, false, err), platform::PathKind::Missing);
}
#endif

}  // namespace
}  // namespace nivaro
