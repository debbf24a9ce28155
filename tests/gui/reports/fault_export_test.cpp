// Exports that cannot be written: a read-only folder, a folder removed after the save dialog
// answered, a full file system. The user gets an error box (never a success box), no partial
// file is left behind and an older file at the target keeps its content.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <iostream>
#include <sstream>

#include "core/link/dataset_store.hpp"
#include "core/model/series.hpp"
#include "core/model/summary.hpp"
#include "gui/reports/csv_export.hpp"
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

enum class Kind { Csv, PdfSingle, PdfAll };

using testing::Box;

const Kind kKinds[] = {Kind::Csv, Kind::PdfSingle, Kind::PdfAll};

const char* name_of(Kind k) {
    return k == Kind::Csv ? "csv" : k == Kind::PdfSingle ? "pdf (single)" : "pdf (all)";
}
QString extension_of(Kind k) {
    return k == Kind::Csv ? QStringLiteral("csv") : QStringLiteral("pdf");
}

// A 64 kB tmpfs mounted for the test and unmounted at the end, also when the test fails.
class SmallTmpfs {
  public:
    explicit SmallTmpfs(const QString& dir) : dir_(dir.toStdString()) {
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string dir_;
    bool mounted_ = false;
};

// Fills the file system holding `dir` with one file until nothing more fits.
bool fill_up(const QString& dir) {
    QFile filler(dir + "/filler");
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    const QByteArray byte(1, 'f');
    while (filler.write(byte) == 1) {
    }
    return true;
}

class FaultExport : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // A few hundred samples each are plenty for a failing write and keep the reports fast.
        std::vector<Dataset> datasets = test::four_datasets();
        for (Dataset& d : datasets)
            if (d.rows.size() > 200) d.rows.resize(200);
        test::fill_store(store_, datasets);
        series_ = derive_series(datasets[0].header, datasets[0].rows);
        floor_ = count_floor_of(datasets[0].header);
        testing::record_boxes(boxes_);
        old_cout_ = std::cout.rdbuf(console_.rdbuf());
    }
    void TearDown() override {
        std::cout.rdbuf(old_cout_);
        view::set_message_box_hook({});
        reset_save_dialog_answer();
        set_progress_dialog_delay_ms(500);
    }

    // Runs one export of dataset 0 (or all) to `path`; `after_dialog` runs once the save
    // dialog has answered and before the file is written, where the export gives a chance.
    void run(Kind kind, const QString& path, const std::function<void()>& after_dialog = {}) {
        boxes_.clear();
        console_.str({});
        set_save_dialog_answer(path);
        bool ran = !after_dialog;
        switch (kind) {
            case Kind::Csv:
                export_csv(nullptr, store_, 0, series_, floor_, console_notes(),
                           [&](const Summary&) {
                               if (after_dialog) after_dialog();
                               ran = true;
                           });
                break;
            case Kind::PdfSingle:
                if (after_dialog) {
                    after_dialog();  // no step between dialog and write to hook into
                    ran = true;
                }
                export_pdf(nullptr, store_, 0, console_notes());
                break;
            case Kind::PdfAll: {
                // The progress dialog handles events while the report is built.
                set_progress_dialog_delay_ms(0);
                QTimer during;  // ends with this scope, so it can never fire later
                during.setSingleShot(true);
                QObject::connect(&during, &QTimer::timeout, [&] {
                    if (after_dialog) after_dialog();
                    ran = true;
                });
                if (after_dialog) during.start(0);
                export_pdf_all(nullptr, store_, console_notes());
                break;
            }
        }
        EXPECT_TRUE(ran) << "the folder was not changed during the export";
    }

    void expect_error_box(Kind kind, bool permission) {
        ASSERT_EQ(boxes_.size(), 1u) << console_.str();
        const std::string what = kind == Kind::Csv ? "csv" : "pdf";
        const std::string title = boxes_[0].title.toStdString();
        const std::string text = boxes_[0].text.toStdString();
        EXPECT_TRUE(boxes_[0].kind == view::BoxKind::Error) << title << ": " << text;
        EXPECT_EQ(title, "Error export " + what);
        if (permission) {
            EXPECT_EQ(
                text.substr(0, text.find('\n')),
                "Error exporting " + what + ". Make sure any instance of that file is closed");
            EXPECT_NE(console_.str().find("Permission Error caught\n"), std::string::npos);
        } else {
            // The reason is the system's, after the fixed start.
            const std::string start = "Error exporting " + what + ": ";
            EXPECT_EQ(text.rfind(start, 0), 0u) << text;
            EXPECT_GT(text.size(), start.size()) << text;
        }
    }

    static QStringList entries(const QString& dir) {
        return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                   QDir::Name);
    }

    QTemporaryDir dir_;
    DatasetStore store_;
    SampleSeries series_;
    int floor_ = 0;
    std::vector<Box> boxes_;
    std::ostringstream console_;
    std::streambuf* old_cout_ = nullptr;
};

// The folder, or only the old file, refuses the change.
TEST_F(FaultExport, ReadOnlyTargetRefusesAndKeepsTheOldFile) {
    for (const bool lock_folder : {true, false}) {
        for (Kind kind : kKinds) {
            SCOPED_TRACE(std::string(name_of(kind)) +
                         (lock_folder ? ", locked folder" : ", locked file"));
            const QString folder = dir_.filePath(
                QStringLiteral("locked-%1-%2").arg(int(kind)).arg(lock_folder ? "folder" : "file"));
            ASSERT_TRUE(QDir().mkdir(folder));
            const QString path = folder + "/report." + extension_of(kind);
            ASSERT_TRUE(test::write_bytes(path, "old content"));
            {
                test::Locked lock(lock_folder ? folder : path);
                if (!lock.locked()) GTEST_SKIP() << "cannot make a file unwritable here (chattr)";
                run(kind, path);
                expect_error_box(kind, true);
            }
            EXPECT_EQ(test::read_bytes(path), "old content");
            EXPECT_EQ(entries(folder), QStringList{"report." + extension_of(kind)});
        }
    }
}

// A link planted at the export name, and "replace" answered in the dialog: the link itself is
// replaced by the export, the file it pointed to elsewhere keeps its content.
TEST_F(FaultExport, ALinkAtTheExportNameIsReplacedNotWrittenThrough) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    for (Kind kind : kKinds) {
        SCOPED_TRACE(name_of(kind));
        const QString target = elsewhere.filePath(QStringLiteral("precious-%1").arg(int(kind)));
        ASSERT_TRUE(test::write_bytes(target, "precious content"));
        const QString path =
            dir_.filePath(QStringLiteral("report-%1.").arg(int(kind))) + extension_of(kind);
        ASSERT_TRUE(QFile::link(target, path));
        run(kind, path);
        ASSERT_EQ(boxes_.size(), 1u) << console_.str();
        EXPECT_TRUE(boxes_[0].kind == view::BoxKind::Info) << boxes_[0].text.toStdString();
        EXPECT_EQ(test::read_bytes(target), "precious content");
        const QFileInfo written(path);
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        EXPECT_TRUE(test::read_bytes(path).startsWith(kind == Kind::Csv ? "Serial: " : "%PDF"))
            << test::read_bytes(path).left(20).toStdString();
    }
}

TEST_F(FaultExport, FolderRemovedAfterTheDialogIsAnErrorAndCreatesNothing) {
    for (Kind kind : kKinds) {
        SCOPED_TRACE(name_of(kind));
        const QString folder = dir_.filePath("vanishing");
        ASSERT_TRUE(QDir().mkdir(folder));
        const QString path = folder + "/report." + extension_of(kind);
        run(kind, path, [&] { ASSERT_TRUE(QDir(folder).removeRecursively()); });
        expect_error_box(kind, false);
        EXPECT_FALSE(QFileInfo::exists(folder));  // not created again either
        EXPECT_TRUE(entries(dir_.path()).isEmpty()) << entries(dir_.path()).join(' ').toStdString();
    }
}

TEST_F(FaultExport, FullFileSystemIsAnErrorAndKeepsTheOldFile) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    const QString mount_point = dir_.filePath("small");
    ASSERT_TRUE(QDir().mkdir(mount_point));
    SmallTmpfs fs(mount_point);
    if (!fs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);

    for (Kind kind : kKinds) {
        SCOPED_TRACE(name_of(kind));
        const QString path = mount_point + "/report." + extension_of(kind);
        ASSERT_TRUE(test::write_bytes(path, "old content"));
    }
    ASSERT_TRUE(fill_up(mount_point));
    const QStringList before = entries(mount_point);
    ASSERT_EQ(before, (QStringList{"filler", "report.csv", "report.pdf"}));

    for (Kind kind : kKinds) {
        SCOPED_TRACE(name_of(kind));
        const QString path = mount_point + "/report." + extension_of(kind);
        run(kind, path);
        expect_error_box(kind, false);
        if (!boxes_.empty()) {
            EXPECT_TRUE(boxes_[0].text.contains("No space left on device"))
                << boxes_[0].text.toStdString();
        }
        EXPECT_EQ(test::read_bytes(path), "old content");
        EXPECT_EQ(entries(mount_point), before);
    }
}

}  // namespace
}  // namespace nivaro::reports
