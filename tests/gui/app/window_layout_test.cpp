// The window's layout on common screens, with real datasets of each measurement type (one with
// the user's edits): nothing clipped, overlapped or wrapped. The pictures are written to
// <build>/screenshots for a look by eye; the assertions are what a broken layout breaks.
#include <qcustomplot.h>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextLayout>

#include <fstream>
#include <sstream>

#include "gui/app/window_layout.hpp"
#include "gui/view/dataset_charts.hpp"
#include "gui/view/summary_panes.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using app::initial_window_size;
using app::SpareShareLayout;

TEST(WindowLayout, FirstSizeFitsTheAvailableScreen) {
    const QSize minimum(900, 640);
    struct Case {
        QRect available;
        QSize size;
    } cases[] = {
        {QRect(0, 0, 1920, 1040), {1300, 900}},   // large screen: the preferred size
        {QRect(0, 0, 1366, 728), {1300, 680}},    // laptop with a 40-pixel task bar
        {QRect(0, 27, 1280, 693), {1264, 645}},   // 1280 x 720 with a top panel
        {QRect(100, 0, 1024, 600), {1008, 640}},  // too small: the window's minimum
        {QRect(), {1300, 900}},                   // no screen known
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.available.width());
        EXPECT_EQ(initial_window_size(c.available, minimum), c.size);
    }
}

TEST(WindowLayout, FramesGetTheirHeightAndShareTheSpare) {
    struct Case {
        int height;
        int top, bottom;
    } cases[] = {
        {1000, 420, 580},  // 100 spare: 50 each on top of 370 and 530
        {900, 370, 530},   // exactly the requested heights
        {800, 370, 430},   // short: the charts give way
        {600, 370, 230},   // down to their minimum
        {560, 330, 230},   // then the top frame
        {500, 300, 200},   // nothing left to take: the rest is cut off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const auto [top, bottom] = SpareShareLayout::split_height(c.height, 370, 300, 530, 230);
        EXPECT_EQ(top, c.top);
        EXPECT_EQ(bottom, c.bottom);
        EXPECT_EQ(top + bottom, c.height);
    }
}

QRect rect_in(const QWidget* w, const QWidget* ancestor) {
    return QRect(w->mapTo(ancestor, QPoint(0, 0)), w->size());
}

// Every line of the pane on one line, and all of them inside the pane (no scrolling needed).
void expect_pane_fits(view::SummaryPane* pane, const char* name) {
    SCOPED_TRACE(name);
    pane->document()->setTextWidth(pane->viewport()->width());
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next())
        EXPECT_LE(b.layout()->lineCount(), 1) << "wrapped: " << b.text().toStdString();
    EXPECT_LE(pane->document()->size().height(), pane->viewport()->height());
    for (QPushButton* edit : pane->edit_buttons())
        EXPECT_TRUE(pane->viewport()->rect().contains(edit->geometry())) << "Edit button cut";
}

struct Screen {
    const char* name;
    QSize client;  // the window's client area
};

void PrintTo(const Screen& screen, std::ostream* os) {
    *os << screen.name << " (" << screen.client.width() << " x " << screen.client.height() << ")";
}

class WindowOnScreen : public WindowTest, public ::testing::WithParamInterface<Screen> {
  protected:
    // The four sample datasets; the third with every edit, which gives the longest lines.
    void feed_samples() {
        std::ifstream in(NIVARO_TEST_DATA "/download-4-datasets.txt", std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        feed(text.str() + "\nDataSet:99\n");
        store.apply_edit(2, {key::kLabel, "Harbour inlet, north pier"});
        store.apply_edit(2, {key::kCalibrationEdit, "1.6.41"});
        store.apply_edit(2, {key::kFluoManual, "5.0"});
        store.apply_edit(2, {key::kAbsManual, "5.25"});
    }
};

TEST_P(WindowOnScreen, NothingClippedOverlappedOrWrapped) {
    feed_samples();
    ASSERT_EQ(store.size(), 4u);
    const Screen screen = GetParam();
    window->resize(screen.client);
    settle();
    // The window's minimum fits: it really has the size asked for.
    ASSERT_EQ(window->size(), screen.client);
    const QString out = QStringLiteral(NIVARO_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(out));

    const char* names[] = {"enterococci", "ecoli-fresh", "ecoli-edited", "ecoli-tc-na"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        choose_dataset(i);
        settle();
        const QWidget* central = window->centralWidget();
        const QRect inside = central->rect();

        // The control column: each control whole, inside the window, text not cut.
        const std::vector<QWidget*> controls = {window->logo(),
                                                window->port_optionmenu(),
                                                window->button_connect(),
                                                window->button_export(),
                                                window->button_exportAll(),
                                                window->button_csv(),
                                                window->dataset_optionmenu(),
                                                window->button_detection_fluo(),
                                                window->button_detection_abs()};
        for (std::size_t a = 0; a < controls.size(); ++a) {
            const QRect r = rect_in(controls[a], central);
            EXPECT_TRUE(controls[a]->isVisible()) << controls[a]->objectName().toStdString();
            EXPECT_TRUE(inside.contains(r)) << controls[a]->objectName().toStdString();
            EXPECT_GE(controls[a]->width(), controls[a]->sizeHint().width())
                << controls[a]->objectName().toStdString();
            EXPECT_GE(controls[a]->height(), controls[a]->minimumSizeHint().height())
                << controls[a]->objectName().toStdString();
            for (std::size_t b = a + 1; b < controls.size(); ++b)
                EXPECT_FALSE(r.intersects(rect_in(controls[b], central)))
                    << controls[a]->objectName().toStdString() << " / "
                    << controls[b]->objectName().toStdString();
        }
        // The choosers show 35 characters beside their arrows.
        for (QComboBox* chooser : {window->port_optionmenu(), window->dataset_optionmenu()}) {
            QStyleOptionComboBox opt;
            opt.initFrom(chooser);
            const QRect text = chooser->style()->subControlRect(
                QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, chooser);
            EXPECT_GE(text.width(), 35 * chooser->fontMetrics().horizontalAdvance(QLatin1Char('0')))
                << chooser->objectName().toStdString();
        }

        // Column, panes and charts side by side and one above the other, never overlapping.
        const QRect column = rect_in(window->logo()->parentWidget(), central);
        const QRect left = rect_in(window->panes().my_text_left(), central);
        const QRect right = rect_in(window->panes().my_text_right(), central);
        const QRect main = rect_in(window->charts().main_chart(), central);
        const QRect adv = rect_in(window->charts().adv_chart(), central);
        for (const QRect& r : {column, left, right, main, adv}) EXPECT_TRUE(inside.contains(r));
        EXPECT_LE(column.right(), left.left());
        EXPECT_LE(left.right(), right.left());
        EXPECT_LE(std::max({column.bottom(), left.bottom(), right.bottom()}), main.top());
        EXPECT_LE(main.right(), adv.left());
        EXPECT_EQ(main.top(), adv.top());
        EXPECT_NEAR(main.width(), adv.width(), 1);
        EXPECT_EQ(main.height(), adv.height());
        EXPECT_GE(main.height(), 230);
        EXPECT_EQ(main.bottom(), inside.bottom());  // the charts take the rest, nothing unused
        EXPECT_FALSE(window->statusBar()->geometry().intersects(
            QRect(central->mapTo(window.get(), QPoint(0, 0)), central->size())));

        // The panes: the result lines and every other line on one line, nothing scrolled away.
        expect_pane_fits(window->panes().my_text_left(), "left pane");
        expect_pane_fits(window->panes().my_text_right(), "right pane");

        const QPixmap shot = window->grab();
        ASSERT_FALSE(shot.isNull());
        EXPECT_TRUE(shot.save(out + "/window-" + screen.name + "-" + names[i] + ".png"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    CommonScreens, WindowOnScreen,
    ::testing::Values(Screen{"1280x720", {1280, 720}}, Screen{"1366x768", {1366, 768}},
                      Screen{"1920x1080", {1920, 1080}},
                      // The first size on a 1366 x 768 laptop with a task bar.
                      Screen{"first-1366x768",
                             initial_window_size(QRect(0, 0, 1366, 728), QSize(0, 0))}),
    [](const ::testing::TestParamInfo<Screen>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

}  // namespace
}  // namespace nivaro::testing
