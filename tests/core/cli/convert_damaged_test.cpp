// `nivaro-cli convert` of the sample download with its first delimiter line damaged in the ways
// a noisy link damages it: still four datasets, the later three byte for byte as from the
// undamaged download, and standard error says what happened to the first.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/cli/commands.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::cli {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

const fs::path kSample = fs::path(NIVARO_TEST_DATA) / "download-4-datasets.txt";

// The outcome of one run: exit status, standard error and the files found in the output folder.
struct Converted {
    int status;
    std::string err;
    std::map<std::string, std::string> files;  // name to bytes
};

Converted convert(const fs::path& capture, const fs::path& out) {
    std::ostringstream o, e;
    // Braced initializers are evaluated from left to right, so run_convert has filled e before
    // e.str() is read. With the two swapped, err would be empty.
    Converted c{
        run_convert({capture.string(), "--out", out.string(), "--csv"}, o, e, {}), e.str(), {}};
    for (const auto& f : fs::directory_iterator(out))
        c.files[f.path().filename().string()] = read_file(f.path());
    return c;
}

TEST(ConvertDamaged, ADamagedDelimiterLineNeverMergesTwoDatasets) {
    const std::string clean_bytes = read_file(kSample);
    const std::size_t delimiter = clean_bytes.find("DataSet:2");
    // The damage below is placed by offset from the delimiter, so the two bytes before it must be
    // CR and LF.
    ASSERT_EQ(clean_bytes.substr(delimiter - 2, 2), "\r\n");
    struct Case {
        const char* what;
        std::string bytes;
        bool last_row_lost;  // the first dataset's last row took the delimiter along
    };
    std::string no_line_feed = clean_bytes, flipped = clean_bytes, misspelled = clean_bytes;
    // The CR stays, but with no line feed after it the last row and the delimiter become one line.
    no_line_feed.erase(delimiter - 1, 1);
    // 0x8A is the line feed, 0x0A, with its top bit set, so it no longer ends the line.
    flipped[delimiter - 1] = '\x8a';
    misspelled[delimiter + 5] = 'b';  // "DataSbt:2"
    const Case cases[] = {
        {"line feed lost", no_line_feed, true},
        {"line feed flipped to 0x8A", flipped, true},
        {"delimiter misspelled", misspelled, false},
    };
    TempDir dir;
    // The undamaged run supplies the expected files, and it must not mention damage itself.
    const Converted clean = convert(kSample, dir / "clean");
    ASSERT_EQ(clean.status, 0);
    ASSERT_EQ(clean.files.size(), 4u);
    EXPECT_EQ(clean.err.find("damaged"), std::string::npos) << clean.err;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path capture = dir / ("damaged" + std::to_string(++n) + ".txt");
        { std::ofstream(capture, std::ios::binary) << c.bytes; }
        // Each case has its own output folder, so the count of four files cannot include files of
        // an earlier case.
        const Converted got = convert(capture, dir / ("out" + std::to_string(n)));
        EXPECT_EQ(got.status, 0) << got.err;
        ASSERT_EQ(got.files.size(), 4u) << got.err;
        for (const auto& [name, bytes] : clean.files) {
            ASSERT_EQ(got.files.count(name), 1u) << name;
            // The first dataset is recognised by its start time in the content, as the map is
            // ordered by file name.
            const bool first = bytes.find("2024/05/17 15:59:02") != std::string::npos;
            if (first && c.last_row_lost)
                EXPECT_EQ(got.files.at(name), bytes.substr(0, bytes.rfind('\n'))) << name;
            else
                EXPECT_EQ(got.files.at(name), bytes) << name;
        }
        EXPECT_NE(got.err.find("read "), std::string::npos);
        EXPECT_NE(got.err.find(", 4 datasets"), std::string::npos) << got.err;
        EXPECT_NE(got.err.find("nivaro-cli convert: dataset 1: its closing line was damaged; "
                               "closed where the next header began\n"),
                  std::string::npos)
            << got.err;
        // Tested in both directions: the message must appear when a row was lost and must be
        // absent when only the delimiter was misspelled.
        EXPECT_EQ(got.err.find("nivaro-cli convert: dataset 1: 1 damaged line dropped\n") !=
                      std::string::npos,
                  c.last_row_lost)
            << got.err;
        EXPECT_EQ(got.err.find("dataset 2: its"), std::string::npos) << got.err;
    }
}

}  // namespace
}  // namespace nivaro::cli
