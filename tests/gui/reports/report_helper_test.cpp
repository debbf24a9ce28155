// A long report drawn on two cores: the helper process draws the later pages, and the merged
// document is the one drawn alone, whether the helper works, fails or cannot start.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/model/dataset.hpp"
#include "core/model/series.hpp"
#include "core/reports/page_transfer.hpp"
#include "gui/reports/pdf_export.hpp"
#include "gui/reports/pdf_merge.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/reports/report_helper.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/dataset_charts.hpp"
#include "gui/view/message_boxes.hpp"
#include "pdf_tools.hpp"
#include "support/capture_builder.hpp"
#include "support/recorded_boxes.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::reports {
namespace {

constexpr int kPages = 16;

// The four sample datasets four times; two without a firmware version (one in each part), so
// that both parts give notes.
std::vector<ReportPage> report_pages() {
    std::vector<ReportPage> pages;
    for (int i = 0; i < kPages / 4; ++i)
        for (const Dataset& d : test::four_datasets()) pages.push_back(d);
    pages[2].header.erase(std::string(key::kFirmware));
    pages[kPages - 2].header.erase(std::string(key::kFirmware));
    return pages;
}

// Puts the default helper back after each test.
class ReportHelperTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!can_merge_pdfs()) GTEST_SKIP() << "this build draws reports on one core";
    }
    void TearDown() override { set_report_helper({}, kDefaultFromPages); }
    static constexpr int kDefaultFromPages = 20;
};

struct Drawn {
    QByteArray pdf;
    std::vector<std::string> notes;
    std::vector<std::string> page_texts;  // without the line of the time it was made
};

Drawn draw(const std::vector<ReportPage>& pages) {
    Drawn drawn;
    RecordedNotes notes;
    view::DatasetCharts charts(notes);
    drawn.pdf = render_report(pages, charts, notes, {}, /*number_pages=*/true);
    drawn.notes = notes.lines;
    nivaro::testing::TempDir dir;
    const QString path = dir.file_path("report.pdf");
    if (!test::write_bytes(path, drawn.pdf)) return drawn;
    for (int page = 1; page <= test::pdf_page_count(path); ++page) {
        std::string text = test::pdf_page_text(path, page);
        const auto at = text.find("Generated at");
        if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
        drawn.page_texts.push_back(text);
    }
    return drawn;
}

TEST_F(ReportHelperTest, MergedReportIsTheOneDrawnAlone) {
    const std::vector<ReportPage> pages = report_pages();
    set_report_helper({}, kPages + 1);  // too short for a helper
    const Drawn alone = draw(pages);
    ASSERT_EQ(alone.page_texts.size(), std::size_t(kPages));
    ASSERT_EQ(alone.notes.size(), 4u);  // two for each dataset without a firmware version

    nivaro::testing::TempDir dir;
    const auto script = [&](const char* name, const char* text) {
        const QString path = dir.file_path(QString::fromLatin1(name));
        test::write_bytes(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    // A sound PDF, but of one page.
    const QString one_page = dir.file_path("one-page.pdf");
    ASSERT_TRUE(test::write_bytes(one_page, draw({pages.front()}).pdf));
    struct Case {
        const char* helper;
        QString program;
    };
    for (const Case& c :
         {Case{"nivaro-cli", QStringLiteral(NIVARO_CLI_PATH)},
          Case{"a helper that fails", QStringLiteral("/bin/false")},
          Case{"no helper", QStringLiteral("/nonexistent/nivaro-cli")},
          Case{"a helper that writes no PDF",
               script("no-pdf", "#!/bin/sh\ncat >/dev/null\necho 'not a PDF'\n")},
          Case{"a helper that reads nothing", script("deaf", "#!/bin/sh\nexec sleep 60\n")},
          // Without a deadline nivaro-cli (which has no Cancel) would wait for ever.
          Case{"a helper that never finishes",
               script("stuck", "#!/bin/sh\ncat >/dev/null\nexec sleep 3600\n")},
          Case{"a helper that notes, then writes another document",
               script("other", ("#!/bin/sh\ncat >/dev/null\necho 'a note' >&2\nexec cat '" +
                                one_page.toStdString() + "'\n")
                                   .c_str())}}) {
        SCOPED_TRACE(c.helper);
        set_report_helper(c.program, 2, /*least_wait_ms=*/1000);
        const Drawn merged = draw(pages);
        EXPECT_EQ(test::qpdf_check(merged.pdf), "");
        EXPECT_EQ(merged.page_texts, alone.page_texts);
        EXPECT_EQ(merged.notes, alone.notes);
        const test::PdfFile file = test::read_pdf(merged.pdf);
        ASSERT_EQ(test::pdf_pages(file).size(), std::size_t(kPages));
        for (int page : {1, kPages}) {
            const std::vector<double> box = test::pdf_media_box(file, page);
            ASSERT_EQ(box.size(), 4u);
            EXPECT_NEAR(box[2], 21.0 * 72 / 2.54, 1e-6);
            EXPECT_NEAR(box[3], 29.7 * 72 / 2.54, 1e-6);
        }
    }
}

TEST_F(ReportHelperTest, CancelWhileWaitingStopsTheHelper) {
    // A helper that takes its input and would then take a minute: the report must not wait.
    nivaro::testing::TempDir dir;
    const QString slow = dir.file_path("slow-helper");
    ASSERT_TRUE(test::write_bytes(slow, "#!/bin/sh\ncat >/dev/null\nexec sleep 60\n"));
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set_report_helper(slow, 2);
    RecordedNotes notes;
    view::DatasetCharts charts(notes);
    // The same count again means the report is waiting for the helper; the third time cancels.
    int last = -1;
    int repeats = 0;
    const QByteArray pdf = render_report(
        report_pages(), charts, notes,
        [&](int done, int) {
            repeats = done == last ? repeats + 1 : 0;
            last = done;
            return repeats < 3;
        },
        true);
    EXPECT_TRUE(pdf.isEmpty());
    EXPECT_EQ(repeats, 3);
    EXPECT_GT(last, 0);
    EXPECT_LT(last, kPages);
}

// The window's progress dialog keeps handling events while the report waits for its helper (the
// same value again each time): its Cancel stops the export there.
TEST_F(ReportHelperTest, TheWindowsCancelWorksWhileWaiting) {
    nivaro::testing::TempDir dir;
    const QString slow = dir.file_path("slow-helper");
    ASSERT_TRUE(test::write_bytes(slow, "#!/bin/sh\ncat >/dev/null\nexec sleep 60\n"));
    QFile::setPermissions(slow, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    set_report_helper(slow, 2, /*least_wait_ms=*/30000);
    DatasetStore store;
    test::fill_store(store, report_pages());
    constexpr int kOwnPages = kPages - (kPages - 6) / 2;  // the helper draws the rest
    set_progress_dialog_delay_ms(0);
    const QString target = dir.file_path("all.pdf");
    set_save_dialog_answer(target);
    std::vector<nivaro::testing::Box> boxes;
    nivaro::testing::record_boxes(boxes);
    // Seen waiting three times (not only in the one setValue of that value): Cancel.
    int seen_waiting = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QProgressDialog*>(w); dialog && dialog->isVisible() &&
                                                                  dialog->value() == kOwnPages &&
                                                                  ++seen_waiting == 3)
                dialog->cancel();
    });
    poll.start(20);
    RecordedNotes notes;
    EXPECT_FALSE(export_pdf_all(nullptr, store, notes));
    poll.stop();
    view::set_message_box_hook({});
    reset_save_dialog_answer();
    set_progress_dialog_delay_ms(500);
    EXPECT_GE(seen_waiting, 3);
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(boxes.empty());
}

TEST(ReportPartCommand, RefusesWhatIsNotItsInput) {
    struct Case {
        QStringList args;
        QByteArray input;
        int exit_code;
    };
    for (const Case& c : {Case{{"report-part", "1", "4"}, {}, 2},
                          Case{{"report-part", "5", "4", "numbered"}, {}, 2},
                          Case{{"report-part", "1", "4", "numbered"}, "not datasets", 1}}) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QProcess cli;
        cli.start(QStringLiteral(NIVARO_CLI_PATH), c.args);
        ASSERT_TRUE(cli.waitForStarted());
        cli.write(c.input);
        cli.closeWriteChannel();
        ASSERT_TRUE(cli.waitForFinished(60000));
        EXPECT_EQ(cli.exitCode(), c.exit_code);
        EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
        EXPECT_FALSE(cli.readAllStandardError().isEmpty());
    }
}

// Datasets packed by another version of the program are not drawn: the helper says why and
// fails, so the report draws those pages itself.
TEST(ReportPartCommand, RefusesInputOfAnotherVersion) {
    std::string input = pack_datasets(test::four_datasets(), 0, 4);
    ASSERT_EQ(input.rfind("nivaro-datasets ", 0), 0u);
    input.replace(0, input.find('\n'), "nivaro-datasets 0.9-other");
    QProcess cli;
    cli.start(QStringLiteral(NIVARO_CLI_PATH), {"report-part", "1", "4", "numbered"});
    ASSERT_TRUE(cli.waitForStarted());
    cli.write(input.data(), static_cast<qint64>(input.size()));
    cli.closeWriteChannel();
    ASSERT_TRUE(cli.waitForFinished(60000));
    EXPECT_EQ(cli.exitCode(), 1);
    EXPECT_TRUE(cli.readAllStandardOutput().isEmpty());
    EXPECT_THAT(cli.readAllStandardError().toStdString(),
                ::testing::HasSubstr("written by version 0.9-other"));
}

}  // namespace
}  // namespace nivaro::reports
