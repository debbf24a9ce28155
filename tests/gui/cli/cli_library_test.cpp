// nivaro-cli library as programs run it side by side, and on a library it may not write.
#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/locked_path.hpp"
#include "support/scoped_data_home.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const QString kSample = QString(NIVARO_TEST_DATA) + "/download-4-datasets.txt";

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

// nivaro-cli with its user data folder in `data_home`, started (not yet waited for).
std::unique_ptr<QProcess> start_cli(const QString& data_home, const QStringList& args) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(nivaro::testing::kDataHomeVariable, data_home);
    p->setProcessEnvironment(env);
    p->start(NIVARO_CLI_PATH, args);
    return p;
}

CliRun finish(QProcess& p) {
    p.waitForFinished(60000);
    return {p.exitCode(), p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

CliRun cli(const QString& data_home, const QStringList& args) {
    return finish(*start_cli(data_home, args));
}

// Two imports started together on a library that does not exist yet: one creates it, the other
// finds it made ("table datasets already exists" before), and both import.
TEST(CliLibrary, TwoImportsAtOnceOnANewLibraryBothSucceed) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        nivaro::testing::TempDir dir;
        auto a = start_cli(dir.qpath(), {"library", "import", kSample});
        auto b = start_cli(dir.qpath(), {"library", "import", kSample});
        const CliRun ra = finish(*a), rb = finish(*b);
        EXPECT_EQ(ra.code, 0) << ra.err;
        EXPECT_EQ(rb.code, 0) << rb.err;
        const CliRun list = cli(dir.qpath(), {"library", "list", "--format", "csv"});
        EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 5) << list.out;
    }
}

// A library in a folder this user may not write: listed and exported as it is, and an import
// says why it cannot be done.
TEST(CliLibrary, ALibraryInAReadOnlyFolderIsListedAndExported) {
    nivaro::testing::TempDir dir;
    ASSERT_EQ(cli(dir.qpath(), {"library", "import", kSample}).code, 0);
    const QString folder = dir.qpath() + "/" + nivaro::testing::kDataSubfolder;
    nivaro::test::Locked locked(folder);
    ASSERT_TRUE(locked.locked());
    CliRun list = cli(dir.qpath(), {"library", "list", "--format", "csv"});
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), 5) << list.out << list.err;
    const CliRun exported =
        cli(dir.qpath(), {"library", "export", "--out", dir.qpath() + "/out", "--table"});
    EXPECT_EQ(exported.code, 0) << exported.err;
    EXPECT_TRUE(fs::exists(dir.qpath().toStdString() + "/out/Nivaro_NV23-00412_results.csv"));
    const CliRun import = cli(dir.qpath(), {"library", "import", kSample});
    EXPECT_EQ(import.code, 1);
    EXPECT_NE(import.err.find("cannot be written"), std::string::npos) << import.err;
    EXPECT_FALSE(fs::exists(folder.toStdString() + "/library-queue.sqlite3"));
}

}  // namespace

// library export --pdf --limits: the report judges its pages as the results table does, and
// without --limits it has no judgement.
TEST(CliLibrary, TheReportJudgesItsPagesWithLimits) {
    nivaro::testing::TempDir dir;
    ASSERT_EQ(cli(dir.qpath(), {"library", "import", kSample}).code, 0);
    ASSERT_EQ(cli(dir.qpath(), {"library", "limits", "set", "River", "--type",
                                "E.Coli TC Fresh Water", "--ecoli", "1000"})
                  .code,
              0);
    const auto report_text = [&](const QString& out, QStringList options) {
        const CliRun run =
            cli(dir.qpath(), QStringList{"library", "export", "--out", out, "--pdf"} + options);
        EXPECT_EQ(run.code, 0) << run.err;
        std::string text;
        for (const auto& file : fs::directory_iterator(out.toStdString())) {
            QProcess pdftotext;
            pdftotext.start("pdftotext",
                            {QString::fromStdString(file.path().string()), QStringLiteral("-")});
            pdftotext.waitForFinished(60000);
            text += pdftotext.readAllStandardOutput().toStdString();
        }
        return text;
    };
    const std::string judged = report_text(dir.qpath() + "/judged", {"--limits"});
    std::size_t over = 0;
    for (auto at = judged.find("over the limit (River"); at != std::string::npos;
         at = judged.find("over the limit (River", at + 1))
        ++over;
    EXPECT_EQ(over, 2u) << judged;
    EXPECT_EQ(report_text(dir.qpath() + "/plain", {}).find("the limit"), std::string::npos);
}
