// The window around a PDF export: when the outcome's box appears, the window already shows the
// selected dataset again at full range, after a written file and after a failed one alike.
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <optional>
#include <sstream>

#include "gui/reports/save_dialog.hpp"
#include "gui/view/dataset_charts.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using ::testing::HasSubstr;

// Clicks the window's two export buttons with scripted save dialog answers and checks the window
// from inside the message box hook. SetUp makes a state unlike a restored one: a zoomed chart and
// a stored label not drawn yet. When a box appears, the hook adds a snapshot to `seen`, and the
// tests compare it with the full range and the drawn label. A test has to set `target` before the
// click, because the hook looks for the file at that moment.
std::string four_datasets() {
    std::ifstream in(NIVARO_TEST_DATA "/download-4-datasets.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str() + "\nDataSet:99\n";
}

// What the window showed when a box appeared.
struct WindowAtBox {
    QString title;
    QPair<double, double> x_range;
    std::string left;
    QString selected;
    // Whether `target` existed while the box was up, not after the export returned.
    bool file_there = false;
};

class WindowPdfExport : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        feed(four_datasets());
        choose_dataset(2);
        // Zoomed in, and a label stored without a redraw: only a redraw shows it.
        window->charts().zoom_to(1.0, 2.0);
        store.apply_edit(2, {key::kLabel, "Harbour inlet"});
        view::set_message_box_hook([this](view::BoxKind, const QString& title, const QString&) {
            seen.push_back({title, window->charts().x_range(), left_text(),
                            window->selected_dataset(), QFile::exists(target)});
        });
    }

    nivaro::testing::TempDir dir;
    QString target;
    std::vector<WindowAtBox> seen;
};

TEST_F(WindowPdfExport, WindowIsRestoredBeforeTheBoxOnEveryOutcome) {
    const QString selected = window->selected_dataset();
    const std::vector<double>& hours = window->series().l_elapsed_h;
    ASSERT_FALSE(hours.empty());
    // Copied as two numbers, so the expected range stays fixed even if the series behind `hours`
    // is rebuilt by an export.
    const QPair<double, double> full(hours.front(), hours.back());
    // If the chart already stood at full range, the later range checks would pass without any
    // restoring.
    ASSERT_NE(window->charts().x_range(), full);

    struct Case {
        const char* name;
        QPushButton* button;
        QString path;
        const char* box_title;
    };
    // Each button gets one success and one failure. Sysfs takes no new files, even from root, and
    // the folder "gone" is never made.
    const Case cases[] = {
        {"single, written", window->button_export(), dir.file_path("single.pdf"),
         "Export pdf success"},
        {"all, written", window->button_exportAll(), dir.file_path("all.pdf"),
         "Export pdf success"},
        {"single, refused", window->button_export(), "/sys/nivaro-single.pdf", "Error export pdf"},
        {"all, folder gone", window->button_exportAll(), dir.file_path("gone/all.pdf"),
         "Error export pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case leaves the chart at full range, so it is zoomed again.
        window->charts().zoom_to(1.0, 2.0);
        seen.clear();
        target = c.path;
        reports::set_save_dialog_answer(c.path);
        ::testing::internal::CaptureStdout();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].title, c.box_title);
        EXPECT_EQ(seen[0].x_range, full);
        EXPECT_THAT(seen[0].left, HasSubstr("Label: Harbour inlet"));
        EXPECT_EQ(seen[0].selected, selected);
        // Checked both ways: a success box needs the file on disk already, an error box needs it
        // absent.
        EXPECT_EQ(seen[0].file_there, QString(c.box_title) == "Export pdf success");
        // The window stays as restored.
        EXPECT_EQ(window->charts().x_range(), full);
        EXPECT_EQ(shown_text(window->dataset_optionmenu()), selected);
    }
}

TEST_F(WindowPdfExport, CancelledDialogLeavesTheWindowAsItWas) {
    const QPair<double, double> zoomed = window->charts().x_range();
    const std::string left = left_text();
    reports::set_save_dialog_answer(QString());
    ::testing::internal::CaptureStdout();
    QTest::mouseClick(window->button_export(), Qt::LeftButton);
    QTest::mouseClick(window->button_exportAll(), Qt::LeftButton);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(window->charts().x_range(), zoomed);
    // SetUp's label is still undrawn here, so equal text also shows that cancelling caused no
    // redraw.
    EXPECT_EQ(left_text(), left);
}

}  // namespace
}  // namespace nivaro::testing
