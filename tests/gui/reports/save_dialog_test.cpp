// The folder the exports' save dialog opens in: the last one used, kept across runs, else the
// user's documents folder. The test main points the settings at a folder of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QSettings>

#include "gui/reports/save_dialog.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"
#include "support/when_open.hpp"

namespace nivaro::reports {
namespace {

// A home of the test's own, with or without a documents folder.
class SaveDialogFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"})
            saved_.emplace_back(name, qgetenv(name));
        qputenv("HOME", home_.qpath().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", home_.file_path(".config").toLocal8Bit());
        settings().clear();
    }
    void TearDown() override {
        settings().clear();
        reset_save_dialog_answer();
        for (const auto& [name, value] : saved_) qputenv(name, value);
    }
    static QSettings settings() {
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Velmora",
                         "NIVARO Downloader");
    }
    // The scripted save dialog's answer.
    QString answer(const QString& path) {
        set_save_dialog_answer(path);
        const QString got = get_file_name(nullptr, "Nivaro_x.csv", "csv", notes_);
        reset_save_dialog_answer();
        return got;
    }

    nivaro::testing::TempDir home_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
    RecordedNotes notes_;
};

TEST_F(SaveDialogFolder, FirstTheDocumentsFolderThenTheLastOneUsed) {
    // No documents folder: the home folder.
    EXPECT_EQ(export_dialog_folder(), home_.qpath());
    ASSERT_TRUE(QDir(home_.qpath()).mkpath("Documents"));
    EXPECT_EQ(export_dialog_folder(), home_.file_path("Documents"));

    ASSERT_TRUE(QDir(home_.qpath()).mkpath("exports/run1"));
    remember_export_folder(home_.file_path("exports/run1/a.pdf"));
    EXPECT_EQ(export_dialog_folder(), home_.file_path("exports/run1"));
    // Kept in the settings file, which the next run reads.
    QSettings stored = settings();
    stored.sync();
    EXPECT_TRUE(QFileInfo::exists(stored.fileName())) << stored.fileName().toStdString();
    EXPECT_EQ(stored.value("export/last_folder").toString(), home_.file_path("exports/run1"));

    // An answer alone is not an export: only a written file moves the folder.
    EXPECT_EQ(answer(home_.file_path("a.csv")), home_.file_path("a.csv"));
    EXPECT_EQ(export_dialog_folder(), home_.file_path("exports/run1"));
    // A folder that has gone is not offered.
    ASSERT_TRUE(QDir(home_.file_path("exports")).removeRecursively());
    EXPECT_EQ(export_dialog_folder(), home_.file_path("Documents"));
}

TEST_F(SaveDialogFolder, TheDialogOpensThereWithTheDefaultName) {
    ASSERT_TRUE(QDir(home_.qpath()).mkpath("last"));
    remember_export_folder(home_.file_path("last/old.csv"));
    QString opened_in;
    QString proposed;
    test::when_open<QFileDialog>([&](QFileDialog* d) {
        opened_in = d->directory().absolutePath();
        proposed = d->selectedFiles().value(0);
        d->reject();
    });
    EXPECT_EQ(get_file_name(nullptr, "Nivaro_SN42_x.csv", "csv", notes_), QString());
    EXPECT_EQ(opened_in, home_.file_path("last"));
    EXPECT_EQ(proposed, home_.file_path("last/Nivaro_SN42_x.csv"));
}

}  // namespace
}  // namespace nivaro::reports
