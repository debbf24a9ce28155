// The report document: columns and colours of the summary lines, page layout, fonts, vector
// charts, counts per page, and the charts' size around a report.
#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/link/dataset_store.hpp"
#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"
#include "gui/reports/pdf_report.hpp"
#include "gui/view/dataset_charts.hpp"
#include "pdf_tools.hpp"
#include "support/console_notes.hpp"

namespace nivaro::reports {
namespace {

using test::pdf_lines;
using test::text_box;

// 72 points to the inch and 2.54 cm to the inch give about 28.35 points per cm. A4 thus becomes
// 595.276 x 841.890 points.
constexpr double kPtPerCm = 72.0 / 2.54;
constexpr double kPageWidthPt = 21.0 * kPtPerCm;  // A4
constexpr double kPageHeightPt = 29.7 * kPtPerCm;

// Order and blank lines are kept, so comparing the result checks the sequence of a column as well
// as its texts.
std::vector<std::string> texts(const std::vector<ColumnLine>& column) {
    std::vector<std::string> out;
    for (const auto& l : column) out.push_back(l.text);
    return out;
}
// Only the lines marked as superseded, in column order. An empty result means the whole column is
// drawn black.
std::vector<std::string> greys(const std::vector<ColumnLine>& column) {
    std::vector<std::string> out;
    for (const auto& l : column)
        if (l.grey) out.push_back(l.text);
    return out;
}

// The starting point the SplitSummary tests edit. Both signals have an automatic detection time,
// and there is no manual time and no calibration edit, so nothing is superseded until a test adds
// such an entry.
Header ecoli_header() {
    return Header{{"Serial", "NV1"},
                  {"Firmware Version", "1.29"},
                  {"Calibration", "1.6.40"},
                  {"Time start", "2024/05/20 11:32:02"},
                  {"Incubation Temp", "35.0"},
                  {"SampleTemp", "8.4"},
                  {"Algorithm version", "3.0"},
                  {"Detection E.Coli", "8.0"},
                  {"Detection T.C.", "9.5"},
                  {"E.Coli/100mL", "2006"},
                  {"T.C./100mL", "1"}};
}

// Takes the header through the real summary formatting, with the count floor worked out from that
// same header, and splits the lines it gives. The tests therefore depend on the summary's wording
// as well as on the split.
PageColumns columns_of(const Header& h) {
    return split_summary(format_dataset_header(h, count_floor_of(h)).lines);
}

TEST(SplitSummary, FreshDatasetFillsTheThreeColumnsInOrder) {
    const PageColumns c = columns_of(ecoli_header());
    EXPECT_EQ(
        texts(c.left),
        (std::vector<std::string>{
            "Serial: NV1", "Firmware Version: 1.29", "Measurement Type: E.Coli TC Fresh Water",
            "Label: ", "Start Time: 2024/05/20 11:32:02", "Incubation Temperature: 35.0",
            "Sample Temperature: 8.4", "Detection Algorithm: 3.0",
            "Calibration: 1.6.40 (E.Coli TC River - Plastic v2 "
            "(KT2024))"}));
    // The right column opens with a blank line, while the counts go to a column of their own. An
    // empty label still takes up its line on the left.
    EXPECT_EQ(texts(c.right), (std::vector<std::string>{"", "Fluorescence (Auto): 8.0h",
                                                        "Absorbance (Auto): 9.5h"}));
    EXPECT_EQ(texts(c.result), (std::vector<std::string>{"E.Coli/100mL: 2006 (Auto)",
                                                         "Total Coliform/100mL: 1 (Auto)"}));
    EXPECT_TRUE(greys(c.left).empty());
    EXPECT_TRUE(greys(c.right).empty());
}

// A line turns grey when a later entry takes its place: the original calibration after an edit,
// and the automatic time after a manual one. Each case lists exactly the lines expected grey, so a
// line greyed by mistake fails as well.
TEST(SplitSummary, SupersededLinesAreGrey) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits;
        std::vector<std::string> grey_left;
        std::vector<std::string> grey_right;
    };
    // With an edit in the header the calibration line is headed "(orig)" instead of plain
    // "Calibration:", so the expected text differs from the unedited one.
    const std::string orig = "Calibration (orig): 1.6.40 (E.Coli TC River - Plastic v2 (KT2024))";
    const std::vector<Case> cases = {
        {"calibration edit", {{"Calibration Edit", "1.6.41"}}, {orig}, {}},
        {"manual fluorescence",
         {{"Fluorescence Detection(Manual)", "1.5"}},
         {},
         {"Fluorescence (Auto): 8.0h"}},
        {"manual absorbance",
         {{"Absorbance Detection(Manual)", "2.0"}},
         {},
         {"Absorbance (Auto): 9.5h"}},
        {"manual time 0 counts as none", {{"Absorbance Detection(Manual)", "0.0"}}, {}, {}},
        {"both",
         {{"Calibration Edit", "1.6.41"}, {"Fluorescence Detection(Manual)", "1.5"}},
         {orig},
         {"Fluorescence (Auto): 8.0h"}},
        // An empty edit leaves the single calibration line black.
        {"empty edit", {{"Calibration Edit", ""}}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a fresh header, so the edits of one case do not reach the next.
        Header h = ecoli_header();
        for (const auto& [k, v] : c.edits) h.insert_or_assign(k, v);
        const PageColumns cols = columns_of(h);
        EXPECT_EQ(greys(cols.left), c.grey_left);
        EXPECT_EQ(greys(cols.right), c.grey_right);
        EXPECT_TRUE(greys(cols.result).empty());
    }
}

// The split goes by the text of the lines: the first one that names a signal opens the detection
// part. Here the label does so, which ends the left column after three lines and moves the label
// and what follows it to the right. The edited calibration also changes the measurement type to
// sea water.
TEST(SplitSummary, LabelWithSignalNameStartsTheDetectionPart) {
    Header h = ecoli_header();
    h.insert_or_assign("Label", "Fluorescence check");
    h.insert_or_assign("Calibration Edit", "1.6.41");
    const PageColumns c = columns_of(h);
    EXPECT_EQ(texts(c.left), (std::vector<std::string>{"Serial: NV1", "Firmware Version: 1.29",
                                                       "Measurement Type: E.Coli TC Sea Water"}));
    // Stops the test before the indexed reads below if the column is too short.
    ASSERT_GE(c.right.size(), 3u);
    EXPECT_EQ(c.right[0].text, "");
    EXPECT_EQ(c.right[1].text, "Label: Fluorescence check");
    // In the detection part only the "(Auto)" rules apply: the calibration lines stay black.
    EXPECT_TRUE(greys(c.right).empty());
    EXPECT_EQ(c.result.size(), 2u);
}

// This calibration measures by absorbance alone, so the fluorescence line and the second count
// drop out although the header still holds values for them. The count shown agrees with the T.C.
// entry, 1, and not with the E.Coli entry, 2006.
TEST(SplitSummary, EnterococciHasOneResultLine) {
    Header h = ecoli_header();
    h.insert_or_assign("Calibration", "1.6.43");
    const PageColumns c = columns_of(h);
    EXPECT_EQ(texts(c.right), (std::vector<std::string>{"", "Absorbance (Auto): 9.5h"}));
    EXPECT_EQ(texts(c.result), (std::vector<std::string>{"Enterococci/100mL: 1 (Auto)"}));
}

// With no known calibration there are no detection lines to split off. The right column then lacks
// even its leading blank line, and the calibration line closes the left one.
TEST(SplitSummary, UnknownCalibrationLeavesOnlyTheLeftColumn) {
    Header h = ecoli_header();
    h.insert_or_assign("Calibration", "9.9.99");
    const PageColumns c = columns_of(h);
    EXPECT_EQ(c.left.back().text,
              "Calibration: 9.9.99 (Calibration not found: Please update Downloader app)");
    EXPECT_TRUE(c.right.empty());
    EXPECT_TRUE(c.result.empty());
}

// The four datasets of the sample download with the user's edits the tests look for.
std::vector<ReportPage> edited_pages() {
    // The store ends with this function, so the pages have to own their data. The edits below
    // change these copies only.
    DatasetStore store;
    test::load_four_datasets(store);
    std::vector<ReportPage> pages = snapshot_pages(store);
    // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_EQ(pages.size(), 4u);
    // Dataset 1 (floor 12): a manual absorbance time whose count is below the floor.
    pages[0].header.insert_or_assign(std::string(key::kAbsManual), repr(15.0));
    // Dataset 2 (floor 2): an edited calibration and a manual time with a count below 2.
    pages[1].header.insert_or_assign(std::string(key::kCalibrationEdit), "1.6.36");
    pages[1].header.insert_or_assign(std::string(key::kFluoManual), repr(13.0));
    // Dataset 3: a manual absorbance time only.
    pages[2].header.insert_or_assign(std::string(key::kAbsManual), repr(8.0));
    // Dataset 4 stays as downloaded: its absorbance was not detected ("N/A").
    return pages;
}

// The report is drawn once for the whole suite, and the tests read that one result through the
// static members. They must leave the file and the bytes unchanged, since gtest may run them in
// any order.
class ReportDocument : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        path_ = dir_->filePath("report.pdf");
        view::DatasetCharts charts(console_notes());
        // The report's charts are 432 x 216 points, which is 6 x 3 inches. Starting from another
        // size makes it visible whether the report puts the old one back.
        charts.set_figure_size_inches(QSizeF(6.4, 4.8));
        pdf_ = render_report(edited_pages(), charts, console_notes());
        size_after_ = charts.figure_size_inches();
        // The same report is kept twice: as a file for the helpers that take a path, and as bytes
        // for those that parse the PDF's own objects.
        ASSERT_TRUE(test::write_bytes(path_, pdf_));
    }
    // Deleting the object removes the folder with the report in it. Hence the pointer: a plain
    // static object would keep the folder until the program ends.
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static inline QTemporaryDir* dir_ = nullptr;
    static inline QString path_;
    static inline QByteArray pdf_;
    static inline QSizeF size_after_;
};

TEST_F(ReportDocument, OnePagePerDatasetA4WithMetadata) {
    EXPECT_EQ(test::pdf_page_count(path_), 4);
    const std::string info = test::pdf_info(path_);
    // The runs of blanks are the listing's column padding and part of the match.
    EXPECT_NE(info.find("Title:           Measurement Result"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         NIVARO Downloader 1.65"), std::string::npos) << info;
    EXPECT_NE(info.find("Page size:       595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_EQ(size_after_, QSizeF(6.4, 4.8));
}

TEST_F(ReportDocument, EveryPageHasHeadingsSubtitleAndChartTexts) {
    static const QRegularExpression subtitle(
        "Generated at \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} with Downloader 1\\.65");
    // In dataset order. Page n has to show entry n - 1, which also proves that the pages keep the
    // order of the store.
    const char* start_times[] = {"2024/05/17 15:59:02", "2024/05/18 10:42:02",
                                 "2024/05/19 09:58:02", "2024/05/20 11:32:02"};
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const std::string text = test::pdf_page_text(path_, page);
        for (const char* expected : {"Measurement Result", "General Information",
                                     "Detection:", "Data Graph", "Advanced Data", "Elapsed(h)",
                                     "Temperature (C)", "Heater Duty Cycle (%)", "Absorbance"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
        EXPECT_TRUE(QRegularExpression(subtitle).match(QString::fromStdString(text)).hasMatch());
        EXPECT_NE(text.find(std::string("Start Time: ") + start_times[page - 1]),
                  std::string::npos);
    }
}

TEST_F(ReportDocument, ChartsAreVectorsNotImages) {
    const std::string images = test::pdf_images(path_);
    // Only the two header lines of the listing: no image on any page.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
}

TEST_F(ReportDocument, FontsAreEmbeddedHelveticaCompatibleFaces) {
    const std::string fonts = test::pdf_fonts(path_);
    // The first two rows are the listing's column heads and the rule below them.
    const QStringList rows = QString::fromStdString(fonts).split('\n', Qt::SkipEmptyParts).mid(2);
    ASSERT_FALSE(rows.isEmpty()) << fonts;
    QStringList names;
    for (const QString& row : rows) {
        // name, type (one or more words), encoding, emb, sub, uni, object, generation
        const QStringList cols = row.simplified().split(' ');
        ASSERT_GE(cols.size(), 7) << row.toStdString();
        // Counted from the end, because the type may take several words and shift the columns from
        // the left. The last five are emb, sub, uni, object and generation, so emb is at size - 5.
        EXPECT_EQ(cols[cols.size() - 5], "yes") << "not embedded: " << row.toStdString();
        // A subset is named like "ABCDEF+NimbusSans-Bold". The part after the last plus sign is
        // the face, and a name without a plus sign stays whole.
        names << cols[0].section('+', -1);  // without a subset tag
    }
    // The text faces: metric twins of Helvetica and Helvetica-Bold.
    EXPECT_TRUE(names.contains("NimbusSans-Regular") || names.contains("LiberationSans")) << fonts;
    EXPECT_TRUE(names.contains("NimbusSans-Bold") || names.contains("LiberationSans-Bold"))
        << fonts;
}

// An empty answer from the check means that it had nothing to report.
TEST_F(ReportDocument, FileIsConsistent) {
    EXPECT_EQ(test::qpdf_check(pdf_), "");
}

// Reads the page box from the file itself, as the listing checked above shows only rounded sizes.
// The four numbers are left, bottom, right and top in points, so the last two are the width and
// height when the first two are 0.
TEST_F(ReportDocument, EveryPageIsExactlyA4) {
    const test::PdfFile pdf = test::read_pdf(pdf_);
    ASSERT_EQ(test::pdf_pages(pdf).size(), 4u);
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const std::vector<double> box = test::pdf_media_box(pdf, page);
        ASSERT_EQ(box.size(), 4u);
        EXPECT_EQ(box[0], 0);
        EXPECT_EQ(box[1], 0);
        // Written to a millionth of a point.
        EXPECT_NEAR(box[2], kPageWidthPt, 1e-6);
        EXPECT_NEAR(box[3], kPageHeightPt, 1e-6);
    }
}

// The first run of a page whose text is `text`, or null.
const test::PdfTextRun* run_reading(const test::PdfPageContent& page, const QString& text) {
    // The whole run has to equal the text; a longer run containing it does not count. The pointer
    // leads into the page's own list and lasts only as long as the page does. Calls on a temporary
    // page may therefore do no more than compare it with null in the same expression.
    for (const test::PdfTextRun& run : page.texts)
        if (run.text == text) return &run;
    return nullptr;
}

TEST_F(ReportDocument, TextsHaveTheirExactSizeFaceAndPlace) {
    const test::PdfFile pdf = test::read_pdf(pdf_);
    struct Expect {
        const char* text;
        double size_pt;
        bool bold;
        double x_cm;
        double y_cm;  // baseline, from the bottom
    };
    // Places are in cm from the lower left corner of the page. The lines of a column are 13.2
    // points apart, 1.2 times the 11 point size, so the second line of the left column stands at
    // 24.7 - 0.466 = 24.234 cm.
    const Expect expectations[] = {
        {"Measurement Result", 16, true, 7.8, 27},
        {"General Information", 14, true, 1.5, 25.5},
        {"Serial: NV23-00412", 11, false, 2, 24.7},
        {"Firmware Version: 1.25", 11, false, 2, 24.7 - 13.2 / kPtPerCm},
        {"Detection:", 11, false, 11.2, 24.7},
        {"Fluorescence (Auto): 4.00h", 11, false, 12, 24.7 - 13.2 / kPtPerCm},
        {"E.Coli/100mL: 1 (Manual)", 11, true, 12, 22.1},
        {"Data Graph", 14, true, 1.5, 19.7},
        {"Advanced Data", 14, true, 1.5, 9.7},
    };
    // Page 2 carries both an edited calibration and a manual time, which is where the "(Manual)"
    // count in the table comes from.
    const test::PdfPageContent page = test::pdf_page_content(pdf, 2);
    for (const Expect& e : expectations) {
        SCOPED_TRACE(e.text);
        const test::PdfTextRun* run = run_reading(page, e.text);
        // The rest of the loop reads through the pointer, so a missing text has to end the test
        // here.
        ASSERT_NE(run, nullptr);
        // Sizes as the content gives them (a whole number of device units times the page's
        // scale), positions to a hundredth of a point.
        EXPECT_NEAR(run->size_pt, e.size_pt, 1e-6);
        EXPECT_EQ(run->face.endsWith("-Bold"), e.bold) << run->face.toStdString();
        EXPECT_NEAR(run->origin.x(), e.x_cm * kPtPerCm, 0.01);
        EXPECT_NEAR(run->origin.y(), e.y_cm * kPtPerCm, 0.01);
    }
    // The subtitle, whose time changes.
    static const QRegularExpression subtitle(
        "^Generated at \\d{4}/\\d{2}/\\d{2} \\d{2}:\\d{2}:\\d{2} with Downloader 1\\.65$");
    // The loop checks only the runs that match. Counting them keeps the test from passing when no
    // subtitle is found, and catches one drawn twice.
    int subtitles = 0;
    for (const test::PdfTextRun& run : page.texts) {
        if (!subtitle.match(run.text).hasMatch()) continue;
        ++subtitles;
        EXPECT_NEAR(run.size_pt, 12, 1e-6);
        EXPECT_NEAR(run.origin.x(), 5.3 * kPtPerCm, 0.01);
        EXPECT_NEAR(run.origin.y(), 26.5 * kPtPerCm, 0.01);
    }
    EXPECT_EQ(subtitles, 1);
}

TEST_F(ReportDocument, TextCopiesWithPlainSpaces) {
    const test::PdfFile pdf = test::read_pdf(pdf_);
    // No glyph of any font reads as a control character; glyph 0 (.notdef) reads as U+0000.
    int maps = 0;
    // Goes through all objects of the file, not just one page's fonts. A negative reference means
    // that the object has no such map and is passed over.
    for (const auto& [number, offset] : pdf.offsets) {
        const int to_unicode = test::pdf_reference(test::pdf_dictionary(pdf, number), "/ToUnicode");
        if (to_unicode < 0) continue;
        ++maps;
        const auto glyphs = test::pdf_to_unicode(test::pdf_stream(pdf, to_unicode));
        EXPECT_GT(glyphs.size(), 20u);
        for (const auto& [glyph, text] : glyphs) {
            if (glyph == 0) continue;
            EXPECT_FALSE(text.isEmpty()) << glyph;
            // 0x20 is the space, and the characters below it are control characters. A space glyph
            // mapped to one of those would look right on the page but be copied as something else.
            for (QChar c : text) EXPECT_GE(c.unicode(), 0x20) << "glyph " << glyph;
        }
    }
    EXPECT_EQ(maps, 2);  // regular and bold
    // Texts of the page and of the charts read back exactly as drawn.
    for (int page = 1; page <= 4; ++page) {
        SCOPED_TRACE(page);
        const test::PdfPageContent content = test::pdf_page_content(pdf, page);
        // These are whole-run matches, so a space that reads as another character, or a text
        // broken into several runs, makes the lookup fail.
        for (const char* text :
             {"Measurement Result", "General Information", "Data Graph", "Advanced Data",
              "Elapsed(h)", "Temperature (C)", "Heater Duty Cycle (%)"})
            EXPECT_NE(run_reading(content, text), nullptr) << text;
        for (const test::PdfTextRun& run : content.texts)
            EXPECT_FALSE(run.text.contains(QRegularExpression("[\\x00-\\x1f]")))
                << run.text.toStdString();
    }
    // The hardest case for plain copying: a long line with spaces, brackets and a hyphen, which
    // has to come back as one run.
    EXPECT_NE(run_reading(test::pdf_page_content(pdf, 2),
                          "Calibration (orig): 1.6.35 (E.Coli TC River Lab - Plastic)"),
              nullptr);
}

TEST_F(ReportDocument, ChartsKeepTheirPlaceAndSize) {
    const test::PdfFile pdf = test::read_pdf(pdf_);
    // Each chart is clipped to its area: 432 x 216 pt, lower-left corners at (1, 10) and
    // (1, 0.5) cm: the advanced chart keeps the 5 mm a printer may clip free.
    const QRectF areas[] = {QRectF(kPtPerCm, 10 * kPtPerCm, 432, 216),
                            QRectF(kPtPerCm, 0.5 * kPtPerCm, 432, 216)};
    for (int page = 1; page <= 4; ++page) {
        const std::vector<QRectF> clips = test::pdf_page_content(pdf, page).clips;
        for (const QRectF& area : areas) {
            SCOPED_TRACE("page " + std::to_string(page) + ", chart at " + std::to_string(area.y()));
            // A page may have other clip areas as well. It is enough that one of them agrees with
            // the chart's area on all four values, to a hundredth of a point.
            const bool found = std::any_of(clips.begin(), clips.end(), [&](const QRectF& c) {
                return std::abs(c.left() - area.left()) < 0.01 &&
                       std::abs(c.top() - area.top()) < 0.01 &&
                       std::abs(c.width() - area.width()) < 0.01 &&
                       std::abs(c.height() - area.height()) < 0.01;
            });
            EXPECT_TRUE(found);
        }
    }
}

// The report of all datasets numbers its pages at the foot, inside the 5 mm a printer may clip;
// nothing else on a page comes closer to its edges either.
TEST(ReportPages, NumberedAtTheFootInsideThePrintableArea) {
    QTemporaryDir dir;
    view::DatasetCharts charts(console_notes());
    const std::vector<ReportPage> pages = edited_pages();
    const QString path = dir.filePath("numbered.pdf");
    ASSERT_TRUE(test::write_bytes(
        path, render_report(pages, charts, console_notes(), {}, /*number_pages=*/true)));
    const test::PdfFile pdf = test::read_pdf(test::read_bytes(path));
    // 5 mm off each side leaves 21 - 1 = 20 cm of width and 29.7 - 1 = 28.7 cm of height.
    const QRectF printable(0.5 * kPtPerCm, 0.5 * kPtPerCm, 20 * kPtPerCm, kPageHeightPt - kPtPerCm);
    const int total = int(pages.size());
    for (int page = 1; page <= total; ++page) {
        SCOPED_TRACE(page);
        const test::PdfPageContent content = test::pdf_page_content(pdf, page);
        const QString label = QStringLiteral("page %1 of %2").arg(page).arg(total);
        const test::PdfTextRun* number = run_reading(content, label);
        ASSERT_NE(number, nullptr);
        EXPECT_LT(number->origin.y(), 2 * kPtPerCm);   // at the foot
        EXPECT_GT(number->origin.x(), 15 * kPtPerCm);  // at the right
        for (const test::PdfTextRun& run : content.texts) {
            EXPECT_TRUE(printable.contains(run.origin)) << run.text.toStdString();
            // Glyphs reach about 0.25 x size below the baseline.
            EXPECT_GE(run.origin.y() - 0.25 * run.size_pt, 0.5 * kPtPerCm)
                << run.text.toStdString();
        }
        // The lower chart's edge lies exactly on the 5 mm line. The slack of a hundredth of a
        // point keeps rounding in the written numbers from failing it.
        for (const QRectF& clip : content.clips)
            EXPECT_TRUE(printable.adjusted(-0.01, -0.01, 0.01, 0.01).contains(clip))
                << clip.x() << " " << clip.y() << " " << clip.width() << " " << clip.height();
    }
    // The report of one dataset has no number.
    const QString single = dir.filePath("single.pdf");
    // Numbering is off unless it is asked for, so the same call without the argument must draw no
    // label, not even "page 1 of 1".
    ASSERT_TRUE(test::write_bytes(single, render_report({pages[0]}, charts, console_notes())));
    EXPECT_EQ(run_reading(test::pdf_page_content(test::read_pdf(test::read_bytes(single)), 1),
                          "page 1 of 1"),
              nullptr);
}

// Baseline of a text at y_cm from the bottom, in points from the top.
double baseline_from_top(double y_cm) {
    // The text boxes are measured downwards from the top of the page, the layout upwards from the
    // bottom. A baseline at 27 cm is 29.7 - 27 = 2.7 cm, or about 76.5 points, from the top.
    return kPageHeightPt - y_cm * kPtPerCm;
}

void expect_at(const std::vector<test::PdfLine>& lines, const QString& text, double x_cm,
               double baseline_y_cm) {
    SCOPED_TRACE(text.toStdString());
    const QRectF box = text_box(lines, text);
    ASSERT_FALSE(box.isNull()) << "not found";
    // The left edge of a line box need not fall exactly on the drawing position, so 1.5 points are
    // allowed. Vertically the box covers parts above and below the baseline, so the test asks only
    // that the baseline lies between its edges.
    EXPECT_NEAR(box.left(), x_cm * kPtPerCm, 1.5);
    const double baseline = baseline_from_top(baseline_y_cm);
    EXPECT_LT(box.top(), baseline);
    EXPECT_GT(box.bottom(), baseline);
}

// Checks the places of the page a second time by another way, from the lines found in the file
// instead of the drawing commands. It is coarser, but covers the whole left column and the results
// box.
TEST_F(ReportDocument, TextsSitWhereThePageTablePutsThem) {
    const auto lines = pdf_lines(path_, 2);
    expect_at(lines, "Measurement Result", 7.8, 27);
    expect_at(lines, "Generated at", 5.3, 26.5);
    expect_at(lines, "General Information", 1.5, 25.5);
    expect_at(lines, "Serial: NV23-00412", 2, 24.7);
    expect_at(lines, "Detection:", 11.2, 24.7);
    expect_at(lines, "Data Graph", 1.5, 19.7);
    expect_at(lines, "Advanced Data", 1.5, 9.7);
    // The right column leaves its first line blank, level with "Detection:".
    expect_at(lines, "Fluorescence (Auto): 4.00h", 12, 24.7 - 13.2 / kPtPerCm);
    expect_at(lines, "E.Coli/100mL: 1 (Manual)", 12, 22.1);
    expect_at(lines, "Total Coliform/100mL:", 12, 22.1 - 13.2 / kPtPerCm);

    // Left column: nine lines (two calibration lines) 13.2 points apart, in summary order.
    const char* left[] = {"Serial:",
                          "Firmware Version:",
                          "Measurement Type:",
                          "Label:",
                          "Start Time:",
                          "Incubation Temperature:",
                          "Sample Temperature:",
                          "Detection Algorithm:",
                          "Calibration (orig):",
                          "Calibration (new):"};
    // Only the distance from one line to the next is compared, so the unknown gap between a box's
    // top and its baseline cancels out. The first line has no predecessor and is checked for its
    // left edge alone.
    double previous_top = 0;
    for (std::size_t i = 0; i < std::size(left); ++i) {
        const QRectF box = text_box(lines, left[i]);
        ASSERT_FALSE(box.isNull()) << left[i];
        EXPECT_NEAR(box.left(), 2 * kPtPerCm, 1.5) << left[i];
        if (i > 0) {
            EXPECT_NEAR(box.top() - previous_top, 13.2, 0.3) << left[i];
        }
        previous_top = box.top();
    }

    // Both result lines inside the results box (11.2, 21.4; 9 x 1.2 cm).
    const QRectF results_box(11.2 * kPtPerCm, baseline_from_top(21.4 + 1.2), 9 * kPtPerCm,
                             1.2 * kPtPerCm);
    for (const char* result : {"E.Coli/100mL:", "Total Coliform/100mL:"}) {
        const QRectF box = text_box(lines, result);
        EXPECT_TRUE(results_box.contains(box)) << result;
    }
}

// Where nothing was detected the count is only an upper bound, so the sign takes the place of the
// colon. It is outside ASCII and has to survive both the drawing and the reading back.
TEST_F(ReportDocument, NotDetectedResultKeepsTheLessOrEqualSign) {
    const std::string text = test::pdf_page_text(path_, 4);
    EXPECT_NE(text.find("Total Coliform/100mL \u2264 1 (Auto)"), std::string::npos) << text;
}

// Deviation kept on purpose: each page floors its recomputed counts with its own dataset's
// count floor, whichever dataset the window has selected.
TEST_F(ReportDocument, EachPageUsesItsOwnCountFloor) {
    // A recomputed count below the floor is shown as one less than the floor: 11 for dataset 1,
    // whose floor is 12, and 1 for dataset 2, whose floor is 2. With one floor shared by both
    // pages, one of these two texts would be wrong.
    EXPECT_NE(test::pdf_page_text(path_, 1).find("Enterococci/100mL: 11 (Manual)"),
              std::string::npos);
    EXPECT_NE(test::pdf_page_text(path_, 2).find("E.Coli/100mL: 1 (Manual)"), std::string::npos);
}

TEST_F(ReportDocument, SupersededLinesAreDrawnGrey) {
    constexpr int kDpi = 100;
    struct Expect {
        int page;
        const char* text;
        bool grey;
    };
    // Each superseded line stands beside lines that must stay black, and "Absorbance (Auto):"
    // appears both ways: black on page 2, where only the fluorescence time is manual, and grey on
    // page 3, where the absorbance time is.
    const Expect expectations[] = {
        {2, "Calibration (orig):", true},   {2, "Calibration (new):", false},
        {2, "Fluorescence (Auto):", true},  {2, "Fluorescence (Manual):", false},
        {2, "Absorbance (Auto):", false},   {3, "Absorbance (Auto):", true},
        {3, "Fluorescence (Auto):", false}, {3, "Calibration:", false},
        {2, "E.Coli/100mL:", false},
    };
    // Indexed by page number, which starts at 1, so five places reach page 4. A page is turned
    // into an image when first needed and then reused.
    QImage images[5];
    for (const Expect& e : expectations) {
        SCOPED_TRACE(std::string(e.text) + " on page " + std::to_string(e.page));
        if (images[e.page].isNull()) images[e.page] = test::pdf_page_image(path_, e.page, kDpi);
        ASSERT_FALSE(images[e.page].isNull());
        QRectF box = text_box(pdf_lines(path_, e.page), e.text);
        ASSERT_FALSE(box.isNull());
        // Line boxes reach into the neighbours' descenders and ascenders: sample the middle.
        box.adjust(0, box.height() * 0.3, 0, -box.height() * 0.3);
        // Smoothed letter edges blend into the white paper, so the darkest pixel comes closest to
        // the ink itself.
        const QColor darkest = test::darkest_in(images[e.page], box, kDpi);
        if (e.grey) {
            // 153 is 60 percent of 255, and the margin of 20 allows for smoothing. Black text has
            // to stay below 60, far from the lowest grey accepted, 133. Equal red and blue rule
            // out a tint.
            EXPECT_NEAR(darkest.red(), 153, 20);
            EXPECT_EQ(darkest.red(), darkest.blue());
        } else {
            EXPECT_LT(darkest.red(), 60);
        }
    }
}

// Besides checking, this leaves the report and a small picture of each page in the build folder
// for looking at.
TEST(RenderReport, WritesPagePreviews) {
    std::vector<ReportPage> pages = edited_pages();
    // The label mixes ASCII with two characters outside it, to show that a user's own text reaches
    // the page and can be read back.
    pages.back().header.insert_or_assign(std::string(key::kLabel), "Harbour \u00b5 \u2264 west");
    view::DatasetCharts charts(console_notes());
    const QByteArray pdf = render_report(pages, charts, console_notes());
    const QString dir = QStringLiteral(NIVARO_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/pdf_report.pdf";
    ASSERT_TRUE(test::write_bytes(path, pdf));
    // Starts as a failure, so a 0 afterwards has to come from the tool's run.
    int rc = -1;
    test::run_tool("pdftoppm", {"-png", "-r", "60", path, dir + "/pdf_report_page"}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(test::pdf_page_text(path, 4).find("Label: Harbour \u00b5 \u2264 west"),
              std::string::npos);
}

// The result is an empty array and not a PDF without pages. A cancelled report gives the same
// empty result.
TEST(RenderReport, NoPagesGiveNoDocument) {
    view::DatasetCharts charts(console_notes());
    EXPECT_TRUE(render_report({}, charts, console_notes()).isEmpty());
}

// The report resizes the shared charts while it draws, so it has to restore the window's size on
// every way out: cancelled, ended by an exception, or complete. The three parts below take these
// in turn, with the same charts object.
TEST(RenderReport, CancelAndFailureRestoreTheChartSize) {
    const std::vector<ReportPage> pages = edited_pages();
    view::DatasetCharts charts(console_notes());
    const QSizeF window_size(7.5, 4.1);
    charts.set_figure_size_inches(window_size);

    std::vector<std::pair<int, int>> calls;
    const QByteArray cancelled =
        render_report(pages, charts, console_notes(), [&](int done, int total) {
            calls.emplace_back(done, total);
            return done < 2;
        });
    EXPECT_TRUE(cancelled.isEmpty());
    // The callback hears the number of finished pages before the next one is drawn. It agrees at 0
    // and 1 and refuses at 2, so the report stops with two of four pages done and does not ask
    // again.
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 4}, {1, 4}, {2, 4}}));
    EXPECT_EQ(charts.figure_size_inches(), window_size);

    // An exception from the callback passes through to the caller, here after two pages, and the
    // chart size must be restored on that way too.
    EXPECT_THROW(render_report(pages, charts, console_notes(),
                               [](int done, int) -> bool {
                                   if (done == 2) throw std::runtime_error("page failed");
                                   return true;
                               }),
                 std::runtime_error);
    EXPECT_EQ(charts.figure_size_inches(), window_size);

    calls.clear();
    EXPECT_FALSE(render_report(pages, charts, console_notes(), [&](int done, int total) {
                     calls.emplace_back(done, total);
                     return true;
                 }).isEmpty());
    // A complete report makes one more call after the last page, so that a progress display can
    // reach its end.
    EXPECT_EQ(calls.back(), std::make_pair(4, 4));
    EXPECT_EQ(charts.figure_size_inches(), window_size);
}

// Index 2 must bring over the header and the rows of the third dataset. Index 4 is the first one
// past the end and must throw instead of giving an empty page.
TEST(SnapshotPage, CopiesOneDatasetOrRefusesABadIndex) {
    DatasetStore store;
    test::load_four_datasets(store);
    const ReportPage page = snapshot_page(store, 2);
    EXPECT_EQ(page.header, store.header(2));
    EXPECT_EQ(page.rows, store.dataset(2)->rows);
    EXPECT_THROW(snapshot_page(store, 4), std::out_of_range);
}

}  // namespace
}  // namespace nivaro::reports
