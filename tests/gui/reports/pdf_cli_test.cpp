// `nivaro-cli convert --pdf`: the report of all datasets drawn without a window.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>

#include "pdf_tools.hpp"
#include "support/temp_dir.hpp"

namespace nivaro {
namespace {

TEST(PdfCli, ConvertWritesTheReportOfAllDatasets) {
    nivaro::testing::TempDir dir;
    QProcess cli;
    // The command line has no QApplication of its own: it must bring up the offscreen one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    cli.setProcessEnvironment(env);
    cli.start(NIVARO_CLI_PATH, {"convert", NIVARO_TEST_DATA "/download-4-datasets.txt", "--out",
                                dir.qpath(), "--pdf", "--label", "2=Pier ≤ 3"});
    ASSERT_TRUE(cli.waitForFinished(120000));
    const QString out = QString::fromUtf8(cli.readAllStandardOutput());
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    ASSERT_EQ(cli.exitCode(), 0) << err.toStdString();

    const QString path = dir.file_path("Nivaro_NV23-00412_datasets.pdf");
    // Standard output holds the written path and nothing else (chart notes go to stderr).
    EXPECT_EQ(out, path + "\n");
    EXPECT_EQ(test::pdf_page_count(path), 4);
    EXPECT_NE(test::pdf_page_text(path, 2).find("Label: Pier ≤ 3"), std::string::npos);
    EXPECT_NE(test::pdf_page_text(path, 4).find("Elapsed(h)"), std::string::npos);
    EXPECT_EQ(QDir(dir.qpath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"Nivaro_NV23-00412_datasets.pdf"});
}

}  // namespace
}  // namespace nivaro
