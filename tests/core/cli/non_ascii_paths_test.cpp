// Folders and files whose names are not ASCII (a user called Müller, a lab in Shenzhen): every
// path the programs make, check, write and read keeps its name, on every platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/link/capture_files.hpp"
#include "core/link/download_file.hpp"
#include "core/platform/path_text.hpp"
#include "core/reports/batch_writer.hpp"
#include "core/reports/file_writer.hpp"
#include "core/reports/output_folder.hpp"
#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

namespace fs = std::filesystem;

std::string capture_bytes() {
    std::ifstream in(std::string(NIVARO_TEST_DATA) + "/download-4-datasets.txt", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(NonAsciiPaths, FoldersAndFilesKeepTheirNames) {
    testing::TempDir tmp;
    // The names as the file system must show them, and as the program's text (UTF-8).
    const fs::path real_folder = tmp.path() / fs::path(u8"Müller 测试") / fs::path(u8"Ausgabe ä");
    const std::string folder = platform::text_of(tmp.path()) + "/Müller 测试/Ausgabe ä";
    const std::string bytes = capture_bytes();

    EXPECT_EQ(output_folder_problem(folder), "");
    ASSERT_EQ(ensure_directory(folder), "");
    ASSERT_TRUE(fs::is_directory(real_folder));

    const std::string capture = folder + "/Übung ß.txt";
    EXPECT_EQ(link::capture_path_problem(capture, false), "");
    ASSERT_EQ(write_file_atomically(capture, bytes, false).outcome, WriteOutcome::Written);
    EXPECT_EQ(testing::read_file(real_folder / fs::path(u8"Übung ß.txt")), bytes);
    EXPECT_EQ(existing_paths({capture}).size(), 1u);

    const DownloadFile read = read_download_file(capture);
    EXPECT_EQ(read.problem, DownloadFileProblem::None) << read.reason;
    EXPECT_EQ(read.state.size(), 4u);

    {
        BatchWriter batch(folder, false, 2);
        ASSERT_EQ(batch.add(folder + "/Ergebnis 结果.csv", "a;b\n").outcome, WriteOutcome::Written);
        ASSERT_EQ(batch.commit([](const std::string&) {}).outcome, WriteOutcome::Written);
    }
    EXPECT_EQ(testing::read_file(real_folder / fs::path(u8"Ergebnis 结果.csv")), "a;b\n");
    // Nothing landed beside the folder under another spelling of its name.
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(tmp.path())) entries += e.is_directory() ? 1 : 0;
    EXPECT_EQ(entries, 1u);
    EXPECT_EQ(std::distance(fs::directory_iterator(real_folder), fs::directory_iterator()), 2);
}

}  // namespace
}  // namespace nivaro
