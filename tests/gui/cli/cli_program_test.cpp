// nivaro-cli as a user runs it: exit codes, streams, files.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

CliRun cli(const QStringList& args) {
    QProcess p;
    p.start(NIVARO_CLI_PATH, args);
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const QString kSample = QString(NIVARO_TEST_DATA) + "/download-4-datasets.txt";

TEST(CliProgram, ConvertWritesCsvFilesAndListsThem) {
    QTemporaryDir dir;
    CliRun r = cli({"convert", kSample, "--out", dir.path(), "--csv", "--label", "2=Lake: north",
                    "--calibration", "4=1.6.41", "--abs-manual", "3=1.07"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::istringstream lines(r.out);
    std::vector<std::string> paths;
    for (std::string l; std::getline(lines, l);) paths.push_back(l);
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(fs::path(paths[0]).filename(), "Nivaro_NV23-00412_2024_05_17_15_59_02.csv");
    std::string second = slurp(paths[1]);
    EXPECT_NE(second.find("\nLabel: Lake: north\n"), std::string::npos);
    std::string third = slurp(paths[2]);
    EXPECT_NE(third.find("\nAbsorbance (Manual): 1.07h\n"), std::string::npos);
    std::string fourth = slurp(paths[3]);
    EXPECT_NE(
        fourth.find("\nCalibration (new): 1.6.41 (E.Coli TC Seawater - Plastic v2 (KT2024))\n"),
        std::string::npos);
    EXPECT_NE(r.err.find("4 datasets"), std::string::npos);
}

TEST(CliProgram, UsageAndInputErrors) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{}, 2, "Usage"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"convert", kSample, "--csv"}, 2, "--out"},
        {{"convert", kSample, "--out", dir.path()}, 2, "--csv"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--label", "1="}, 2, "empty"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--calibration", "4=1.6.35"},
         2,
         "1.6.40, 1.6.41"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--fluo-manual", "1=2"},
         2,
         "no manual detection"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--abs-manual", "2=-1"}, 2, "HOURS"},
        {{"convert", kSample, "--out", dir.path(), "--csv", "--label", "9=x"}, 2, "does not exist"},
        {{"convert", dir.path() + "/missing.txt", "--out", dir.path(), "--csv"}, 1, "missing.txt"},
    };
    for (const auto& c : cases) {
        CliRun r = cli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args.join(' ').toStdString() << "\n"
                                                         << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_TRUE(fs::is_empty(dir.path().toStdString()));
    CliRun v = cli({"--version"});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, "nivaro-cli 1.65\n");
    EXPECT_EQ(cli({"--help"}).code, 0);
}

TEST(CliProgram, RefusesToOverwriteWithoutForce) {
    QTemporaryDir dir;
    ASSERT_EQ(cli({"convert", kSample, "--out", dir.path(), "--csv"}).code, 0);
    fs::path first =
        fs::path(dir.path().toStdString()) / "Nivaro_NV23-00412_2024_05_17_15_59_02.csv";
    std::ofstream(first) << "mine";
    CliRun again = cli({"convert", kSample, "--out", dir.path(), "--csv"});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find(first.string()), std::string::npos);
    EXPECT_EQ(slurp(first), "mine");
    EXPECT_EQ(cli({"convert", kSample, "--out", dir.path(), "--csv", "--force"}).code, 0);
    EXPECT_NE(slurp(first), "mine");
}

}  // namespace
