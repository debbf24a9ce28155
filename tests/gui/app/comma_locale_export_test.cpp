// The window under a comma-decimal locale, as Qt sets it from LANG=de_DE.UTF-8: its title,
// panes, CSV file, results table and report text are the C locale's, the converter's bytes.
#include <QAction>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <sstream>

#include "core/model/dataset_edits.hpp"
#include "core/model/series.hpp"
#include "core/reports/file_names.hpp"
#include "gui/reports/save_dialog.hpp"
#include "support/comma_locale.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;

// A file that cannot be opened gives a marker text, which tells it apart from an empty one.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// A report's text, its clock masked.
std::string pdf_text(const QString& path) {
    // The "-" sends the text to standard output. The two reports are made at different moments, so
    // their clocks would differ; the mask replaces every time of the form 2024/05/18 10:42:02.
    QProcess p;
    p.start("pdftotext", {"-layout", path, "-"});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput())
        .replace(QRegularExpression(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d)"), "TIME")
        .toStdString();
}

class CommaLocaleExport : public WindowTest {
  protected:
    void SetUp() override {
        // Before the window exists: its charts take the default locale when they are made.
        comma_ = use_comma_locale();
        // Must be read before the next line changes the default, or TearDown would restore the
        // German one.
        previous_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        WindowTest::SetUp();
    }
    // Undoes SetUp from the end: the window goes first, then both locales are put back, so later
    // tests of the same process do not run with a decimal comma.
    void TearDown() override {
        WindowTest::TearDown();
        QLocale::setDefault(previous_);
        use_c_locale();
    }
    // Tells whether a comma locale could be set; without one the test would compare C with C and
    // prove nothing.
    bool comma_ = false;
    QLocale previous_;
    QTemporaryDir dir;
};

TEST_F(CommaLocaleExport, WindowTextAndExportsEqualTheCLocaleConverter) {
    ASSERT_TRUE(comma_) << "no comma-decimal locale (package locales)";
    QProcess cli;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL outranks LANG and the other LC_ variables, so the converter runs in the C locale
    // whatever the environment says.
    env.insert("LC_ALL", "C");
    cli.setProcessEnvironment(env);
    // The converter counts datasets from 1 and the store from 0: "2=3.3" is the edit at index 1
    // below, and "4=1.6.41" the one at index 3.
    cli.start(NIVARO_CLI_PATH,
              {"convert", NIVARO_TEST_DATA "/download-4-datasets.txt", "--out", dir.filePath("cli"),
               "--csv", "--pdf", "--table", "--fluo-manual", "2=3.3", "--calibration", "4=1.6.41"});
    ASSERT_TRUE(cli.waitForFinished(60000));
    ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().toStdString();

    std::ifstream in(NIVARO_TEST_DATA "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // The store holds four datasets after this extra line, so the one it begins is not among them.
    feed(text.str() + "\nDataSet:99\n");
    ASSERT_EQ(store.size(), 4u);
    // The converter's edits, made as the window makes them.
    const Header second = header(1);
    const SampleSeries series = derive_series(second, store.dataset(1)->rows);
    ASSERT_TRUE(store.apply_edit(
        1, manual_detection_edit(SignalKind::Fluorescence, series.l_elapsed_r, 3.3)));
    const Header fourth = header(3);
    // Looks the choice up by its code. There is no result if the calibration is not offered for
    // this header, so it is checked before it is used.
    const std::optional<std::string> choice =
        choice_with_code(calibration_choices(fourth), "1.6.41");
    ASSERT_TRUE(choice);
    ASSERT_TRUE(store.apply_edit(3, calibration_edit(fourth, *choice)));
    // The right pane and the CSV button work on the chosen dataset, which is why window.csv is
    // compared with the file named after header(1).
    choose_dataset(1);

    EXPECT_THAT(window->windowTitle().toStdString(), HasSubstr("1.65"));
    EXPECT_THAT(right_text(), HasSubstr("Fluorescence (Manual): 3.3h"));
    EXPECT_THAT(right_text(), HasSubstr("1.20e+07"));

    auto cli_file = [&](const std::string& name) {
        return dir.filePath("cli/" + QString::fromStdString(name));
    };
    ::testing::internal::CaptureStdout();
    // The answer has to be set before the click, because the click is what opens the dialog; each
    // export gets its own.
    reports::set_save_dialog_answer(dir.filePath("window.csv"));
    QTest::mouseClick(window->button_csv(), Qt::LeftButton);
    reports::set_save_dialog_answer(dir.filePath("window.pdf"));
    QTest::mouseClick(window->button_exportAll(), Qt::LeftButton);
    reports::set_save_dialog_answer(dir.filePath("window-results.csv"));
    window->action_export_table()->trigger();
    ::testing::internal::GetCapturedStdout();

    // Compared byte for byte, so a single decimal comma or another line end would show.
    EXPECT_EQ(read_all(dir.filePath("window.csv")),
              read_all(cli_file(format_filename(header(1), "csv"))));
    EXPECT_EQ(read_all(dir.filePath("window-results.csv")),
              read_all(cli_file(format_results_filename(header(0)))));
    const std::string report = pdf_text(dir.filePath("window.pdf"));
    EXPECT_THAT(report, HasSubstr("Downloader 1.65"));
    // Compared as text, with the clock masked. The report and the results table are named after
    // the first dataset, the CSV file after its own.
    EXPECT_EQ(report, pdf_text(cli_file(format_all_filename(header(0)))));
}

}  // namespace
}  // namespace nivaro::testing
