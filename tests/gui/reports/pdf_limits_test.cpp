// The report judges each page against the lab's limits: the judgement stands under the results
// box, in the warning colour once a level is reached; a page no limit applies to is drawn as
// without limits; and the helper process drawing a long report's later pages prints it too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>

#include <string>
#include <vector>

#include "core/reports/page_transfer.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/reports/report_helper.hpp"
#include "gui/view/dataset_charts.hpp"
#include "pdf_tools.hpp"
#include "support/recorded_notes.hpp"
#include "support/temp_dir.hpp"

namespace nivaro::reports {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// E. coli of the sample's fresh-water datasets (2 to 4): 3.7e+06, 9 and 2006. Dataset 1 is of
// another type: no limit applies to it.
std::vector<Limit> river_limits() {
    Limit river;
    river.name = "River";
    river.type = "E.Coli TC Fresh Water";
    river.of(CountKind::EColi) = {5, 1000};
    return {river};
}

struct Report {
    nivaro::testing::TempDir dir;
    QString path;
    std::vector<std::string> page_texts;  // without the line of the time it was made
};

void draw(Report& report, const std::vector<ReportPage>& pages, const std::vector<Limit>& limits) {
    RecordedNotes notes;
    view::DatasetCharts charts(notes);
    report.path = report.dir.file_path("report.pdf");
    ASSERT_TRUE(test::write_bytes(
        report.path, render_report(pages, charts, notes, {}, /*number_pages=*/true, limits)));
    for (int page = 1; page <= test::pdf_page_count(report.path); ++page) {
        std::string text = test::pdf_page_text(report.path, page);
        const auto at = text.find("Generated at");
        if (at != std::string::npos) text.erase(at, text.find('\n', at) - at);
        report.page_texts.push_back(text);
    }
}

// Draws in this process, and puts the default helper back afterwards.
class OwnPages {
  public:
    OwnPages() { set_report_helper({}, 1000); }
    ~OwnPages() { set_report_helper({}, 20); }
};

TEST(PdfLimits, TheJudgementStandsUnderTheResultsOnlyWhereALimitApplies) {
    const OwnPages own_pages;
    const std::vector<ReportPage> pages = test::four_datasets();
    Report plain, judged;
    draw(plain, pages, {});
    draw(judged, pages, river_limits());
    ASSERT_EQ(judged.page_texts.size(), 4u);
    EXPECT_EQ(judged.page_texts[0], plain.page_texts[0]);
    EXPECT_THAT(plain.page_texts[1], Not(HasSubstr("over the limit")));
    EXPECT_THAT(judged.page_texts[1], HasSubstr("over the limit (River: E. coli 1000 per"));
    EXPECT_THAT(judged.page_texts[2], HasSubstr("at or above the action level (River: E. coli 5"));
    EXPECT_THAT(judged.page_texts[3], HasSubstr("over the limit (River: E. coli 1000 per"));

    // Under the results box, inside its width, in the warning colour.
    const std::vector<test::PdfLine> lines = test::pdf_lines(judged.path, 2);
    const QRectF result = test::text_box(lines, QStringLiteral("E.Coli/100mL:"));
    const QRectF words = test::text_box(lines, QStringLiteral("over the limit"));
    ASSERT_FALSE(result.isEmpty());
    ASSERT_FALSE(words.isEmpty());
    EXPECT_GT(words.top(), result.bottom());
    EXPECT_GE(words.left(), result.left() - 30);
    EXPECT_LT(words.top() - result.bottom(), 72);  // above the charts, an inch at most below
    const QColor ink = test::darkest_in(test::pdf_page_image(judged.path, 2, 150), words, 150);
    EXPECT_GT(ink.red(), 2 * ink.green()) << ink.name().toStdString();
}

// The helper process drawing a long report's later pages gets the limits with the datasets and
// judges its pages by them.
TEST(PdfLimits, TheHelperJudgesItsPagesByTheSameLimits) {
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.start(QStringLiteral(NIVARO_CLI_PATH),
                 {QStringLiteral("report-part"), QStringLiteral("3"), QStringLiteral("4"),
                  QStringLiteral("numbered")});
    ASSERT_TRUE(helper.waitForStarted());
    const std::string input = pack_datasets(test::four_datasets(), 2, 2, river_limits());
    helper.write(input.data(), qint64(input.size()));
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60000));
    ASSERT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();
    nivaro::testing::TempDir dir;
    const QString path = dir.file_path("part.pdf");
    ASSERT_TRUE(test::write_bytes(path, helper.readAllStandardOutput()));
    ASSERT_EQ(test::pdf_page_count(path), 2);
    EXPECT_THAT(test::pdf_page_text(path, 1), HasSubstr("at or above the action level (River"));
    EXPECT_THAT(test::pdf_page_text(path, 2), HasSubstr("over the limit (River: E. coli 1000"));
    EXPECT_THAT(test::pdf_page_text(path, 2), HasSubstr("page 4 of 4"));
}

}  // namespace
}  // namespace nivaro::reports
