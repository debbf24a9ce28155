// The window's PDF exports: save dialog answers, message boxes, atomic writes and failures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>
#include <iostream>
#include <sstream>

#include "core/link/dataset_store.hpp"
#include "gui/reports/pdf_export.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"
#include "pdf_tools.hpp"
#include "support/capture_builder.hpp"
#include "support/console_notes.hpp"
#include "support/locked_path.hpp"
#include "support/recorded_boxes.hpp"

namespace nivaro::reports {
namespace {

using testing::Box;

// The helper below compares this with the first line of a box's text, for equality after a refused
// permission and for inequality after other failures, so it has to match the export's wording to
// the letter.
const QString kPermissionText =
    QStringLiteral("Error exporting pdf. Make sure any instance of that file is closed");

// Scripted save dialog, recorded boxes and captured console.
class PdfExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        test::load_four_datasets(store_);
        testing::record_boxes(boxes_);
        old_cout_ = std::cout.rdbuf(console_.rdbuf());
    }
    // The fixture's stream dies with it while std::cout lives on, so the old buffer goes back
    // first. The box hook and the scripted dialog answer are set through free functions and would
    // otherwise carry over into the next test.
    void TearDown() override {
        std::cout.rdbuf(old_cout_);
        view::set_message_box_hook({});
        reset_save_dialog_answer();
    }
    // Hidden files are listed too, so a temporary file with a leading dot left behind by an export
    // would show up. Subfolders are not listed, and QDir sorts by name, which keeps the
    // comparisons stable.
    std::vector<QString> files_in(const QString& dir) const {
        std::vector<QString> names;
        for (const QString& n : QDir(dir).entryList(QDir::Files | QDir::Hidden)) names.push_back(n);
        return names;
    }
    // Expects exactly one box since the last clearing. The ASSERT ends only this helper, not the
    // calling test, and keeps boxes_[0] from being read when no box was shown.
    void expect_error_box(bool permission) {
        ASSERT_EQ(boxes_.size(), 1u);
        EXPECT_EQ(boxes_[0].kind, view::BoxKind::Error);
        EXPECT_EQ(boxes_[0].title, "Error export pdf");
        if (permission) {
            EXPECT_EQ(boxes_[0].text.section('\n', 0, 0), kPermissionText);
            // The second line: the path, ": " and the system's reason.
            EXPECT_TRUE(boxes_[0].text.section('\n', 1).contains(".pdf: "))
                << boxes_[0].text.toStdString();
            EXPECT_NE(console_.str().find("Permission Error caught\n"), std::string::npos);
        } else {
            EXPECT_NE(boxes_[0].text.section('\n', 0, 0), kPermissionText);
            EXPECT_TRUE(boxes_[0].text.startsWith("Error exporting pdf: "))
                << boxes_[0].text.toStdString();
            // Text longer than the bare prefix means that a reason follows it.
            EXPECT_GT(boxes_[0].text.size(), QString("Error exporting pdf: ").size());
            EXPECT_EQ(console_.str().find("Permission Error caught"), std::string::npos);
        }
    }

    QTemporaryDir dir_;
    DatasetStore store_;
    std::vector<Box> boxes_;
    std::ostringstream console_;
    std::streambuf* old_cout_ = nullptr;
};

TEST_F(PdfExport, SingleDatasetGivesOnePageAndASuccessBox) {
    const QString path = dir_.filePath("single.pdf");
    set_save_dialog_answer(path);
    // Datasets count from 0, so index 2 is the third one of the sample, the one started on
    // 2024/05/19.
    ASSERT_TRUE(export_pdf(nullptr, store_, 2, console_notes()));
    EXPECT_EQ(test::pdf_page_count(path), 1);
    const std::string text = test::pdf_page_text(path, 1);
    EXPECT_NE(text.find("Start Time: 2024/05/19 09:58:02"), std::string::npos) << text;
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].kind, view::BoxKind::Info);
    EXPECT_EQ(boxes_[0].title, "Export pdf success");
    EXPECT_EQ(boxes_[0].text, "Exporting pdf successful!\n" + path);
    // The dialog's answer is printed; nothing but the PDF is left in the folder.
    EXPECT_EQ(console_.str().rfind(path.toStdString() + "\n", 0), 0u) << console_.str();
    EXPECT_EQ(files_in(dir_.path()), std::vector<QString>{"single.pdf"});
    EXPECT_EQ(export_dialog_folder(), dir_.path());  // where the next save dialog opens
}

// The old bytes are not a PDF, so four readable pages can only come from a file that was replaced
// as a whole.
TEST_F(PdfExport, AllDatasetsGiveOnePageEachAndReplaceAnOldFile) {
    const QString path = dir_.filePath("all.pdf");
    ASSERT_TRUE(test::write_bytes(path, "old content"));
    set_save_dialog_answer(path);
    ASSERT_TRUE(export_pdf_all(nullptr, store_, console_notes()));
    EXPECT_EQ(test::pdf_page_count(path), 4);
    EXPECT_FALSE(test::pdf_page_text(path, 4).empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "Export pdf success");
    EXPECT_EQ(files_in(dir_.path()), std::vector<QString>{"all.pdf"});
}

TEST_F(PdfExport, CancelledDialogWritesNothingAndShowsNoBox) {
    // A null string plays the cancelled dialog.
    set_save_dialog_answer(QString());
    EXPECT_FALSE(export_pdf(nullptr, store_, 0, console_notes()));
    EXPECT_FALSE(export_pdf_all(nullptr, store_, console_notes()));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(files_in(dir_.path()).empty());
    // Each call prints the dialog's answer and a newline. Two empty answers therefore leave just
    // two newlines.
    EXPECT_EQ(console_.str(), "\n\n");
}

TEST_F(PdfExport, NoDatasetOrBadIndexWritesNothing) {
    // A usable path is scripted, so the refusals below come from the data and not from a cancelled
    // dialog. The four datasets have the indices 0 to 3, which makes 4 the first bad one.
    set_save_dialog_answer(dir_.filePath("x.pdf"));
    EXPECT_FALSE(export_pdf(nullptr, store_, 4, console_notes()));
    DatasetStore empty;
    EXPECT_FALSE(export_pdf_all(nullptr, empty, console_notes()));
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(files_in(dir_.path()).empty());
}

// Neither path can be created, and neither failure is a matter of permission: one parent folder no
// longer exists, the other "folder" is a regular file. Both must give the general text with a
// reason.
TEST_F(PdfExport, VanishedFolderOrFileInTheWayReportsTheReason) {
    const QString gone = dir_.filePath("gone");
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    ASSERT_TRUE(test::write_bytes(dir_.filePath("plain"), "x"));
    for (const QString& path : {gone + "/report.pdf", dir_.filePath("plain") + "/report.pdf"}) {
        SCOPED_TRACE(path.toStdString());
        // The helper wants exactly one box and searches the whole console text, so both start
        // empty for each path.
        boxes_.clear();
        console_.str({});
        set_save_dialog_answer(path);
        EXPECT_FALSE(export_pdf(nullptr, store_, 0, console_notes()));
        expect_error_box(false);
        EXPECT_FALSE(QFile::exists(path));
    }
    // Apart from the file put in the way, the failed exports leave nothing, not even a temporary
    // file.
    EXPECT_EQ(files_in(dir_.path()), std::vector<QString>{"plain"});
}

TEST_F(PdfExport, RefusedPermissionKeepsTheOldFile) {
    const QString folder = dir_.filePath("locked");
    ASSERT_TRUE(QDir().mkdir(folder));
    const QString path = folder + "/report.pdf";
    ASSERT_TRUE(test::write_bytes(path, "old content"));
    {
        // The lock covers the folder, not just the report: an export that puts a new file beside
        // the old one must fail here before it touches the old content. The inner block ends the
        // lock before the file is read back.
        test::Locked lock(folder);
        if (!lock.locked()) GTEST_SKIP() << "cannot make a folder unwritable here";
        set_save_dialog_answer(path);
        EXPECT_FALSE(export_pdf_all(nullptr, store_, console_notes()));
        expect_error_box(true);
    }
    EXPECT_EQ(test::read_bytes(path), "old content");
    EXPECT_EQ(files_in(folder), std::vector<QString>{"report.pdf"});
}

TEST_F(PdfExport, RefusedPermissionInASystemFolder) {
    // sysfs refuses new files even to root.
    set_save_dialog_answer("/sys/nivaro-report.pdf");
    EXPECT_FALSE(export_pdf(nullptr, store_, 1, console_notes()));
    expect_error_box(true);
    EXPECT_FALSE(QFile::exists("/sys/nivaro-report.pdf"));
    EXPECT_NE(export_dialog_folder(), "/sys");  // only written exports are remembered
}

TEST_F(PdfExport, CancellingTheProgressDialogWritesNothing) {
    // The dialog shows at once here, as it does after half a second of a long report.
    set_progress_dialog_delay_ms(0);
    const std::vector<Dataset> four = test::four_datasets();
    std::vector<Dataset> many;
    // 16 copies of the four datasets make 64 pages, enough drawing time for the 50 ms timer to
    // find the dialog.
    for (int copy = 0; copy < 16; ++copy) many.insert(many.end(), four.begin(), four.end());
    store_.clear();
    test::fill_store(store_, many);
    const QString path = dir_.filePath("cancelled.pdf");
    set_save_dialog_answer(path);
    bool dialog_seen = false;
    QTimer poll;
    poll.setInterval(50);
    // The export call blocks the test, so this runs only when the export lets the event loop turn.
    // The click then arrives in the middle of the drawing, as a user's would.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QProgressDialog*>(w);
            if (!dialog || !dialog->isVisible()) continue;
            dialog_seen = true;
            if (auto* cancel = dialog->findChild<QPushButton*>())
                QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    poll.start();
    EXPECT_FALSE(export_pdf_all(nullptr, store_, console_notes()));
    poll.stop();
    set_progress_dialog_delay_ms(500);
    // Without this check the test could pass for another reason, since an export that fails
    // without a box also returns false and leaves no file.
    EXPECT_TRUE(dialog_seen);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(files_in(dir_.path()).empty());
}

}  // namespace
}  // namespace nivaro::reports
