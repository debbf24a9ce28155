// The window and the lab's limits (offscreen, a scratch library): the result box says how a
// dataset stands, the chooser marks what is over a limit, the status bar counts it once the
// datasets are in, the exports judge by the same limits, and the Library view judges and
// filters; the Limits dialog sets them with the command line's checks.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <fstream>

#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/app/library_controller.hpp"
#include "gui/app/library_table_model.hpp"
#include "gui/app/library_window.hpp"
#include "gui/app/limit_alerts.hpp"
#include "gui/app/limits_dialog.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/summary_panes.hpp"
#include "support/temp_dir.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

const QString kSample = QStringLiteral(NIVARO_TEST_DATA "/download-4-datasets.txt");

// E. coli of the sample's fresh-water datasets (2 to 4): 3.7e+06, 9 and 2006; dataset 1 is of
// another type, which no limit here applies to.
Limit river() {
    Limit l;
    l.name = "River";
    l.type = "E.Coli TC Fresh Water";
    l.of(CountKind::EColi) = {5, 1000};
    return l;
}

class LimitsWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        library = std::make_unique<app::LibraryController>(
            [p = path()] { return library::open_sqlite_library(p, {200}); },
            library::queue_file_of(path()));
        window->set_library(library.get());
        sync();
    }
    void TearDown() override {
        WindowTest::TearDown();
        library.reset();
    }
    std::string path() const { return dir.file_path("library.sqlite3").toStdString(); }
    void sync() {
        library->drain();
        settle();
    }
    void open(const QString& file) {
        ASSERT_TRUE(window->open_download(file));
        ASSERT_TRUE(run_ui_until([&] { return !window->opening(); }, 20s));
        settle();
        sync();
    }
    // Sets a limit as another program does, then has the window read the limits again.
    void set_limit_elsewhere(const Limit& limit) {
        library::open_sqlite_library(path())->set_limit(limit, library::stamp_now());
        library->read_limits();
        sync();
    }
    QString chooser_text(int i) const { return window->dataset_optionmenu()->itemText(i); }
    QLabel* over_status() const { return window->findChild<QLabel*>("limits_status"); }
    // The colour the right pane draws `text` in.
    QColor colour_of(const QString& text) const {
        QTextDocument* doc = window->panes().my_text_right()->document();
        QTextCursor found = doc->find(text);
        if (found.isNull()) return {};
        return found.charFormat().foreground().color();
    }

    nivaro::testing::TempDir dir;
    std::unique_ptr<app::LibraryController> library;
};

TEST_F(LimitsWindow, ResultBoxChooserAndStatusTellWhatIsOverALimit) {
    open(kSample);
    ASSERT_NE(over_status(), nullptr);
    EXPECT_FALSE(over_status()->isVisible());
    choose_dataset(0);
    const std::string other_type = right_text();
    choose_dataset(1);
    const std::string without_limits = right_text();
    EXPECT_THAT(without_limits, Not(HasSubstr("limit")));

    // Set meanwhile elsewhere: read again, what is on display is judged again.
    set_limit_elsewhere(river());
    EXPECT_EQ(over_status()->text(), "2 over a limit");
    EXPECT_FALSE(over_status()->isHidden());
    // A desktop notification only when the window is not in front (no tray offscreen: the
    // text is kept, nothing is shown and nothing fails).
    EXPECT_EQ(window->limit_alerts()->last_notification(),
              window->isActiveWindow() ? QString() : QString("2 datasets are over a limit"));
    EXPECT_THAT(chooser_text(1).toStdString(), HasSubstr("(new, over a limit)"));
    EXPECT_THAT(chooser_text(2).toStdString(), Not(HasSubstr("over a limit")));
    EXPECT_THAT(chooser_text(3).toStdString(), HasSubstr("over a limit"));
    EXPECT_THAT(chooser_text(0).toStdString(), Not(HasSubstr("over a limit")));

    const QString over = QStringLiteral("over the limit (River: E. coli 1000 per 100 mL)");
    EXPECT_THAT(right_text(), HasSubstr(over.toStdString()));
    // The judgement ends the result box: the box's lines, then the judgement.
    EXPECT_EQ(right_text().substr(0, without_limits.size() - 1),
              without_limits.substr(0, without_limits.size() - 1));
    EXPECT_EQ(colour_of(over), QColor(176, 0, 32));
    choose_dataset(2);
    const QString action = QStringLiteral("at or above the action level (River: E. coli 5 per");
    EXPECT_THAT(right_text(), HasSubstr(action.toStdString()));
    EXPECT_EQ(colour_of(action), QColor(176, 0, 32));
    // No limit applies to this type: its panes read as without limits.
    choose_dataset(0);
    EXPECT_EQ(right_text(), other_type);

    // A limit no dataset is over: the count and the marks go.
    Limit lenient = river();
    lenient.of(CountKind::EColi) = {std::nullopt, 1e7};
    set_limit_elsewhere(lenient);
    EXPECT_TRUE(over_status()->isHidden());
    EXPECT_THAT(chooser_text(1).toStdString(), Not(HasSubstr("over a limit")));
    choose_dataset(1);
    EXPECT_THAT(right_text(), HasSubstr("within the limit (River)"));
    EXPECT_EQ(colour_of(QStringLiteral("within the limit (River)")), QColor(Qt::black));
}

// Once the lab has limits, the window's results table says how each dataset stands; the PDF
// report of the library's selection too.
TEST_F(LimitsWindow, ExportsJudgeByTheLibrarysLimits) {
    open(kSample);
    reports::set_save_dialog_answer(dir.file_path("plain.csv"));
    window->action_export_table()->trigger();
    set_limit_elsewhere(river());
    reports::set_save_dialog_answer(dir.file_path("judged.csv"));
    window->action_export_table()->trigger();
    settle();
    reports::reset_save_dialog_answer();
    const auto read = [&](const char* name) {
        std::ifstream in(dir.file_path(name).toStdString());
        return std::string{std::istreambuf_iterator<char>(in), {}};
    };
    const std::string plain = read("plain.csv"), judged = read("judged.csv");
    EXPECT_THAT(plain, Not(HasSubstr("Judgement")));
    const std::string head = judged.substr(0, judged.find('\n'));
    EXPECT_THAT(head, HasSubstr(";Limit;Judgement"));
    EXPECT_THAT(judged, HasSubstr(";River;over the limit\n"));
    EXPECT_THAT(judged, HasSubstr(";River;at or above the action level\n"));

    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    view->table()->selectAll();
    view->choose_folder = [&] { return dir.file_path("export"); };
    view->export_selection(app::LibraryWindow::Export::Table);
    std::ifstream table(dir.file_path("export/Nivaro_NV23-00412_results.csv").toStdString());
    const std::string text{std::istreambuf_iterator<char>(table), {}};
    EXPECT_THAT(text.substr(0, text.find('\n')), HasSubstr(";Limit;Judgement"));
    EXPECT_THAT(text, HasSubstr(";River;over the limit\n"));
}

// The Library view's Judgement column and its "Over a limit" filter, which sorting keeps.
TEST_F(LimitsWindow, LibraryViewJudgesAndFiltersWhatIsOverALimit) {
    open(kSample);
    set_limit_elsewhere(river());
    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    app::LibraryTableModel& model = view->model();
    ASSERT_EQ(model.rowCount(), 4);
    const int column = app::LibraryTableModel::judgement_column();
    EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString(), "Judgement");
    QStringList judgements;
    for (int r = 0; r < 4; ++r)
        judgements << model.data(model.index(r, column), Qt::DisplayRole).toString();
    // In start order: another type, then the three fresh-water datasets.
    EXPECT_EQ(judgements, QStringList({"", "over the limit", "at or above the action level",
                                       "over the limit"}));
    EXPECT_EQ(model.data(model.index(1, column), Qt::ToolTipRole).toString(),
              "over the limit (River: E. coli 1000 per 100 mL)");
    EXPECT_EQ(model.data(model.index(1, column), Qt::ForegroundRole).value<QBrush>().color(),
              QColor(176, 0, 32));

    view->over_limit_filter()->setChecked(true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.entry(0).start_time, "2024/05/18 10:42:02");
    EXPECT_EQ(view->status()->text(), "2 datasets");
    view->table()->sortByColumn(1, Qt::DescendingOrder);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.entry(0).start_time, "2024/05/20 11:32:02");
    view->text_filter()->setText("NV23");
    EXPECT_EQ(model.rowCount(), 2);
    view->over_limit_filter()->setChecked(false);
    EXPECT_EQ(model.rowCount(), 4);
}

// The Limits dialog: the command line's checks, each change saved at once as a history row,
// and the window judging by the new limits.
TEST_F(LimitsWindow, LimitsDialogSavesWhatTheChecksAllow) {
    auto lib = library::open_sqlite_library(path());
    app::LimitsDialog dialog(*lib);
    const auto fill = [&](const char* name, const char* type, const char* ecoli_action,
                          const char* ecoli_limit) {
        dialog.new_limit();
        dialog.name_field()->setText(QString::fromUtf8(name));
        dialog.type_field()->setCurrentText(QString::fromUtf8(type));
        dialog.action_field(CountKind::EColi)->setText(QString::fromUtf8(ecoli_action));
        dialog.limit_field(CountKind::EColi)->setText(QString::fromUtf8(ecoli_limit));
    };
    struct Case {
        const char* name;
        const char* type;
        const char* action;
        const char* limit;
        const char* says;
    };
    const Case refused[] = {
        {"River", "E.Coli TC Fresh Water", "", "ten", "E. coli limit takes a count per 100 mL"},
        {"River", "E.Coli TC Fresh Water", "-1", "", "E. coli action level takes a count"},
        {"River", "E.Coli TC Fresh Water", "11", "10", "action level 11 is above its limit 10"},
        {"River", "Enterococci Fresh Water", "", "10", "reports no E. coli"},
        {"", "E.Coli TC Fresh Water", "", "10", "needs a name"},
        {"River", "E.Coli TC Fresh Water", "", "", "needs a limit or an action level"},
    };
    for (const Case& c : refused) {
        fill(c.name, c.type, c.action, c.limit);
        EXPECT_FALSE(dialog.save_form()) << c.says;
        EXPECT_THAT(dialog.problem()->text().toStdString(), HasSubstr(c.says));
    }
    EXPECT_TRUE(lib->limits().empty());
    EXPECT_FALSE(dialog.changed());

    fill("River", "E.Coli TC Fresh Water", "5", "1000");
    dialog.labels_field()->setText("R-");
    ASSERT_TRUE(dialog.save_form()) << dialog.problem()->text().toStdString();
    ASSERT_EQ(lib->limits().size(), 1u);
    Limit expected = river();
    expected.label_prefix = "R-";
    EXPECT_EQ(lib->limits()[0], expected);
    ASSERT_EQ(dialog.table()->rowCount(), 1);
    EXPECT_EQ(dialog.table()->item(0, 3)->text(), "action level 5, limit 1000");

    // Choosing the row fills the form; saving it again changes it in place.
    dialog.table()->selectRow(0);
    EXPECT_EQ(dialog.limit_field(CountKind::EColi)->text(), "1000");
    dialog.limit_field(CountKind::EColi)->setText("2000");
    ASSERT_TRUE(dialog.save_form());
    ASSERT_EQ(lib->limits().size(), 1u);
    EXPECT_EQ(lib->limits()[0].of(CountKind::EColi).limit, 2000.0);

    // A library that asks for a reason gets one with every change.
    lib->set_ask_for_reason(true, library::stamp_now("audit"));
    dialog.table()->selectRow(0);
    EXPECT_FALSE(dialog.remove_selected());
    EXPECT_THAT(dialog.problem()->text().toStdString(), HasSubstr("asks for a reason"));
    dialog.reason_field()->setText("season over");
    dialog.table()->selectRow(0);
    EXPECT_TRUE(dialog.remove_selected());
    EXPECT_TRUE(lib->limits().empty());
    EXPECT_TRUE(dialog.changed());

    std::vector<std::string> changes;
    for (const library::HistoryRow& row : lib->history({}))
        if (row.key == "Limit River") changes.push_back(row.stamp.reason);
    EXPECT_EQ(changes, (std::vector<std::string>{"", "", "season over"}));
}

}  // namespace
}  // namespace nivaro::testing
