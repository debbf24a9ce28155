// The CSV export from the window: same bytes as the batch converter, and honest failures.
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

#include "core/model/dataset_edits.hpp"
#include "core/reports/file_names.hpp"
#include "gui/reports/save_dialog.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;

// A file that can't be opened gives the marker text instead of an empty array, so a missing export
// is not mistaken for an empty one.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// The sample is read in binary mode, so its bytes reach the window unchanged. The appended
// DataSet:99 line adds no entry to the chooser: after feeding this text the window still lists
// four datasets.
std::string test_download() {
    std::ifstream in(NIVARO_TEST_DATA "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str() + "\nDataSet:99\n";
}

// Each test gets its own fixture object and with it a fresh temporary folder, so exports of one
// test never meet those of another.
class CsvExport : public WindowTest {
  protected:
    // Exports the selected dataset to `path` through the window's button.
    std::string export_to(const QString& path) {
        // The answer has to be in place before the click, because the whole export runs inside it.
        // An empty path stands for a cancelled dialog. Clearing the boxes first lets a test count
        // the boxes of this one export.
        reports::set_save_dialog_answer(path);
        boxes.clear();
        ::testing::internal::CaptureStdout();
        // The click is delivered synchronously, so the dialog answer, the write and the result box
        // are all done when the captured console text is collected.
        QTest::mouseClick(window->button_csv(), Qt::LeftButton);
        return ::testing::internal::GetCapturedStdout();
    }
    QTemporaryDir dir;
};

TEST_F(CsvExport, WindowFileEqualsTheConverterFileForEveryDataset) {
    QProcess cli;
    // The converter writes its reference files into the cli subfolder, apart from the window's own
    // files, which go directly into the temporary folder.
    cli.start(NIVARO_CLI_PATH, {"convert", NIVARO_TEST_DATA "/download-4-datasets.txt", "--out",
                                dir.filePath("cli"), "--csv"});
    // The exit code has a meaning only after the process has ended, so a timeout or a failed start
    // must stop the test here.
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    feed(test_download());
    ASSERT_EQ(window->dataset_optionmenu()->count(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The button exports the selected dataset, so the choice comes before the export. Indexes
        // start at 0, in the chooser as in the console line: the second dataset prints "Export csv
        // dataset1".
        choose_dataset(i);
        const QString mine = dir.filePath("window-" + QString::number(i) + ".csv");
        const std::string console = export_to(mine);
        EXPECT_THAT(console, HasSubstr("Export csv dataset" + std::to_string(i) + "\n"));
        // The converter's name for the file is rebuilt from the dataset's header. The window's
        // file has a name of the test's choosing, so the comparison covers the contents and not
        // the names.
        const QString theirs = dir.filePath(
            "cli/" + QString::fromStdString(format_filename(header(std::size_t(i)), "csv")));
        EXPECT_EQ(read_all(mine), read_all(theirs));
        EXPECT_EQ(reports::export_dialog_folder(), dir.path());  // where the next one opens
        // This must be an ASSERT: the lines below index boxes[0], which is out of range if no box
        // was shown.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, view::BoxKind::Info);
        EXPECT_EQ(boxes[0].title, "Export csv success");
        EXPECT_EQ(boxes[0].text, "Exporting csv successful!\n" + mine);
        // Firmware 1.25 has no tilt column.
        EXPECT_EQ(
            console.find("Export csv without tilted field (not available)\n") != std::string::npos,
            i == 1);
    }
}

// File > Export results table: the converter's table of the same download with the same edit,
// through the same save dialog and boxes; not offered before a dataset arrived.
TEST_F(CsvExport, ResultsTableFromTheFileMenuEqualsTheConverterTable) {
    QProcess cli;
    // The converter counts datasets from 1 and the store from 0, so "2=" here and apply_edit(1,
    // ...) below label the same dataset. The label holds a semicolon and quotes to exercise the
    // quoting of CSV fields.
    cli.start(NIVARO_CLI_PATH, {"convert", NIVARO_TEST_DATA "/download-4-datasets.txt", "--out",
                                dir.filePath("cli"), "--table", "--label", "2=Tap; \"north\""});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    QAction* action = window->action_export_table();
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Export results &table\u2026"));
    EXPECT_FALSE(action->isEnabled());
    feed(test_download());
    EXPECT_TRUE(action->isEnabled());
    const std::optional<UserEdit> label = label_edit("Tap; \"north\"");
    // The optional is tested first, so a rejected label ends the test before it is dereferenced.
    // Without the edit in the store the two tables would differ in the label.
    ASSERT_TRUE(label && store.apply_edit(1, *label));

    const QString mine = dir.filePath("window-results.csv");
    reports::set_save_dialog_answer(mine);
    boxes.clear();
    ::testing::internal::CaptureStdout();
    action->trigger();
    EXPECT_THAT(::testing::internal::GetCapturedStdout(), HasSubstr("Export results table\n"));
    // One table covers the whole download, and its name is derived from the header of the first
    // dataset.
    const QString theirs =
        dir.filePath("cli/" + QString::fromStdString(format_results_filename(header(0))));
    EXPECT_EQ(read_all(mine), read_all(theirs));
    // Equal files could still share a quoting mistake, so the text itself is checked. The label
    // Tap; "north" is wrapped in quotes and its inner quotes are doubled, giving "Tap; ""north""".
    EXPECT_THAT(read_all(mine).toStdString(), HasSubstr("\"Tap; \"\"north\"\"\""));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Export csv success");

    // A refused write gets the CSV export's box.
    reports::set_save_dialog_answer("/proc/nivaro-results.csv");
    // The success box of the first export is still in the list and would otherwise be counted with
    // the error box.
    boxes.clear();
    ::testing::internal::CaptureStdout();
    action->trigger();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
    EXPECT_EQ(boxes[0].title, "Error export csv");
}

// An export brings the detection buttons back in line with the dataset: for this one absorbance is
// available and fluorescence is not, whatever state the buttons had before.
TEST_F(CsvExport, ExportKeepsDetectionButtonsMatchingTheDataset) {
    feed(dataset_text(enterococci_header(), 30));
    window->button_detection_fluo()->setEnabled(true);  // out of step on purpose
    export_to(dir.filePath("a.csv"));
    EXPECT_FALSE(window->button_detection_fluo()->isEnabled());
    EXPECT_TRUE(window->button_detection_abs()->isEnabled());
}

TEST_F(CsvExport, CancelledDialogWritesNothing) {
    feed(dataset_text(ecoli_header(), 30));
    // An empty answer is a cancelled dialog. The console line with the dataset index still
    // appears, followed by an empty line, but there is neither a box nor a file.
    const std::string console = export_to(QString());
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
    EXPECT_THAT(console, HasSubstr("Export csv dataset0\n\n"));
}

TEST_F(CsvExport, RefusedPermissionKeepsTheOldFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root ignores file permissions";
    feed(dataset_text(ecoli_header(), 30));
    const QString target = dir.filePath("old.csv");
    {
        // The inner scope closes the file, which flushes the old content to disk before the
        // permissions are taken away.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner);
    // A read-only file can still be replaced by renaming another over it, since that needs write
    // permission on the folder and not on the file. Both are taken away, so neither way of writing
    // is open.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const std::string console = export_to(target);
    // Write permission comes back before the first ASSERT, which may leave the test early. Without
    // it the temporary folder could not delete its contents.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
    EXPECT_EQ(boxes[0].title, "Error export csv");
    EXPECT_EQ(boxes[0].text,
              "Error exporting csv. Make sure any instance of that file is closed\n" + target +
                  ": Permission denied");
    EXPECT_THAT(console, HasSubstr("Permission Error caught\n"));
    EXPECT_EQ(read_all(target), "old content");
    // The old file is the single one left, so the failed attempt has left no partial or temporary
    // file beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// The refusal is read from the failed create: sysfs refuses new files even to root, who passes
// every permission check made beforehand.
TEST_F(CsvExport, RefusedPermissionInASystemFolder) {
    feed(dataset_text(ecoli_header(), 30));
    const std::string console = export_to("/sys/nivaro-export.csv");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
    EXPECT_EQ(boxes[0].title, "Error export csv");
    // Just the beginning is compared, because the system's reason after the colon is not fixed
    // here.
    EXPECT_TRUE(boxes[0].text.startsWith(
        "Error exporting csv. Make sure any instance of that file is closed\n"
        "/sys/nivaro-export.csv: "));
    EXPECT_THAT(console, HasSubstr("Permission Error caught\n"));
    EXPECT_FALSE(QFile::exists("/sys/nivaro-export.csv"));
    EXPECT_NE(reports::export_dialog_folder(), "/sys");  // only written exports are remembered
}

TEST_F(CsvExport, FailedWritesSayWhyAndLeaveNothingBehind) {
    feed(dataset_text(ecoli_header(), 30));
    // A target that is a folder holding a file: it can be neither replaced nor written.
    const QString folder = dir.filePath("taken.csv");
    // Creating the inner folder also creates taken.csv as a folder. As it is not empty, a rename
    // can't replace it.
    ASSERT_TRUE(QDir().mkpath(folder + "/inner"));
    // The folder "gone" is never created, so this path fails for lack of a parent folder and not
    // for lack of permission.
    const QString vanished = dir.filePath("gone/x.csv");
    for (const QString& target : {folder, vanished}) {
        SCOPED_TRACE(target.toStdString());
        const std::string console = export_to(target);
        EXPECT_THAT(console, HasSubstr("Error writing csv: "));
        EXPECT_THAT(console, ::testing::Not(HasSubstr("Permission Error caught")));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
        EXPECT_EQ(boxes[0].title, "Error export csv");
        // The box's first line is its own sentence with the reason; the second names the file.
        const QStringList lines = boxes[0].text.split('\n');
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith("Error exporting csv: ")) << lines[0].toStdString();
        EXPECT_GT(lines[0].size(), QString("Error exporting csv: ").size());
        // Both lines end in the same reason. With a first line "Error exporting csv: R", mid(19)
        // leaves ": R", so the second line must be the target path followed by ": R".
        EXPECT_EQ(lines[1], target + lines[0].mid(QString("Error exporting csv").size()));
    }
    EXPECT_TRUE(QDir(folder + "/inner").exists());
    // Nothing but the folder made above may remain: no temporary file, and no "gone" folder
    // created on the way.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"taken.csv"});
    // The window stays usable: the next export succeeds.
    export_to(dir.filePath("ok.csv"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Export csv success");
}

// File > Export all datasets as CSV: one folder, the converter's names and bytes (with the
// window's edits), one box. A second run into the same folder replaces nothing.
TEST_F(CsvExport, ExportAllDatasetsWritesTheConverterFilesIntoOneFolder) {
    QProcess cli;
    // The two edits are given by dataset numbers that start at 1; the same edits go into the store
    // below at indexes 1 and 2. Both sides need them for the files to be equal byte for byte.
    cli.start(NIVARO_CLI_PATH,
              {"convert", NIVARO_TEST_DATA "/download-4-datasets.txt", "--out", dir.filePath("cli"),
               "--csv", "--label", "2=north tap", "--fluo-manual", "3=3.3"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    QAction* action = window->action_export_all_csv();
    EXPECT_FALSE(action->isEnabled());
    feed(test_download());
    ASSERT_TRUE(action->isEnabled());
    const std::optional<UserEdit> label = label_edit("north tap");
    ASSERT_TRUE(label && store.apply_edit(1, *label));
    choose_dataset(2);
    // The series belongs to the selected dataset, so index 2 has to be chosen first. The times are
    // copied, so applying the edit can't change them while they are in use.
    const std::vector<double> times = window->series().l_elapsed_r;
    ASSERT_TRUE(store.apply_edit(2, manual_detection_edit(SignalKind::Fluorescence, times, 3.3)));

    const QString mine = dir.filePath("window");
    ASSERT_TRUE(QDir().mkpath(mine));
    // For this action the dialog's answer is a folder, not a file. It stays in force for the
    // second run below, which sets no new one.
    reports::set_save_dialog_answer(mine);
    boxes.clear();
    ::testing::internal::CaptureStdout();
    action->trigger();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Info);
    EXPECT_EQ(boxes[0].title, "Export csv success");
    EXPECT_EQ(boxes[0].text, "4 files written to " + mine);
    const QStringList names = QDir(mine).entryList(QDir::Files, QDir::Name);
    // Both listings are sorted by name, so equal lists mean the same set of file names.
    EXPECT_EQ(names, QDir(dir.filePath("cli")).entryList(QDir::Files, QDir::Name));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(read_all(mine + "/" + name), read_all(dir.filePath("cli/" + name)));
    }
    EXPECT_EQ(reports::export_dialog_folder(), mine);

    // Again into the same folder: every name is taken, nothing is replaced, one box says so.
    const QString first = mine + "/" + names.value(0);
    // Cutting the file to 3 bytes makes a rewrite visible: had the second run replaced it, the
    // size checked at the end would no longer be 3.
    QFile::resize(first, 3);
    boxes.clear();
    ::testing::internal::CaptureStdout();
    action->trigger();
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, view::BoxKind::Error);
    EXPECT_EQ(boxes[0].title, "Error export csv");
    EXPECT_THAT(boxes[0].text.toStdString(),
                HasSubstr("0 of 4 files written to " + mine.toStdString() + "\n"));
    EXPECT_THAT(boxes[0].text.toStdString(), HasSubstr(first.toStdString()));
    // The window offers no command line, so advice to pass an option would be of no use to its
    // user.
    EXPECT_THAT(boxes[0].text.toStdString(), ::testing::Not(HasSubstr("--force")));
    EXPECT_EQ(QFileInfo(first).size(), 3);

    // A cancelled folder dialog: no box.
    reports::set_save_dialog_answer(QString());
    boxes.clear();
    ::testing::internal::CaptureStdout();
    action->trigger();
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace nivaro::testing
