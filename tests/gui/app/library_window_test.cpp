// The window with the lab library (offscreen, a scratch database): what arrives is recorded,
// edits are saved as they are made and come back when the dataset comes again, the chooser
// marks new datasets, and a running transfer is not cut without a question.
#include <qcustomplot.h>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <iostream>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/library/sqlite_library.hpp"
#include "core/library/write_queue.hpp"
#include "core/link/capture_files.hpp"
#include "core/link/link_test_helpers.hpp"
#include "gui/app/fault_window.hpp"
#include "gui/app/history_dialog.hpp"
#include "gui/app/library_controller.hpp"
#include "gui/app/library_table_model.hpp"
#include "gui/app/library_window.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/app/trend_chart.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/calibration_dialog.hpp"
#include "gui/view/question_box.hpp"
#include "gui/view/summary_panes.hpp"
#include "support/library_holder.hpp"
#include "support/recording_file_system.hpp"
#include "support/scoped_identity.hpp"
#include "support/temp_dir.hpp"
#include "support/when_open.hpp"
#include "window_fixture.hpp"

namespace nivaro::testing {
namespace {

using namespace std::chrono_literals;
using test::when_open;
using ::testing::HasSubstr;
using testing::LibraryHolder;

const QString kSample = QStringLiteral(NIVARO_TEST_DATA "/download-4-datasets.txt");

class LibraryWindow : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        attach();
    }
    void TearDown() override {
        WindowTest::TearDown();
        library.reset();
    }
    void attach() {
        // A change waits a moment for another program holding the library, not ten seconds.
        library = std::make_unique<app::LibraryController>(
            [p = path()] { return library::open_sqlite_library(p, {200}); },
            library::queue_file_of(path()));
        window->set_library(library.get());
    }
    std::string path() const { return dir.file_path("library.sqlite3").toStdString(); }
    // Waits until the library has done everything asked and its answers reached the window.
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
    void set_label(const QString& text) {
        when_open<QInputDialog>([=](QInputDialog* d) {
            d->setTextValue(text);
            d->accept();
        });
        QTest::mouseClick(window->panes().label_edit_button(), Qt::LeftButton);
        settle();
    }
    // Sets the shown dataset's calibration: the first one that is not the default, or with
    // `back_to_own` the dataset's own again.
    void pick_calibration(bool back_to_own = false) {
        when_open<view::CalibrationDialog>([back_to_own](view::CalibrationDialog* d) {
            if (back_to_own) {
                QTest::mouseClick(d->default_button(), Qt::LeftButton);
                return;
            }
            for (QRadioButton* b : d->radio_buttons())
                if (!b->text().contains("(Default)")) {
                    b->click();
                    break;
                }
            QTest::mouseClick(d->submit_button(), Qt::LeftButton);
        });
        QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
        settle();
    }
    QString chooser_text(int i) const { return window->dataset_optionmenu()->itemText(i); }
    std::string status() const { return window->library_status()->text().toStdString(); }
    // The lasting "N edits not yet saved", empty while none wait.
    std::string waiting() const {
        return window->library_waiting()->isVisible()
                   ? window->library_waiting()->text().toStdString()
                   : std::string();
    }
    std::string label_in_library(std::size_t entry) {
        auto lib = library::open_sqlite_library(path());
        const auto entries = lib->list({});
        return entry < entries.size() ? entries[entry].label : "(no entry)";
    }

    nivaro::testing::TempDir dir;
    std::unique_ptr<app::LibraryController> library;
};

TEST_F(LibraryWindow, EditsAreKeptAndComeBackWhenTheDatasetComesAgain) {
    open(kSample);
    EXPECT_EQ(status(), "Opened: 4 datasets (4 new)");
    EXPECT_EQ(chooser_text(0), "1 - 2024/05/17 15:59:02 (new)");
    choose_dataset(1);
    set_label("Site 3");
    EXPECT_EQ(chooser_text(1), "2 - 2024/05/18 10:42:02 \u2013 Site 3 (new, edited)");
    pick_calibration();
    const std::string calibration_edit(text_or_empty(header(1), key::kCalibrationEdit));
    ASSERT_FALSE(calibration_edit.empty());
    const std::string edited_pane = left_text() + right_text();

    // Disconnect-like reset and the same file again: known datasets, the edits back.
    open(kSample);
    EXPECT_EQ(status(), "Opened: 4 datasets (0 new)");
    EXPECT_EQ(chooser_text(0), "1 - 2024/05/17 15:59:02");
    EXPECT_EQ(chooser_text(1), "2 - 2024/05/18 10:42:02 \u2013 Site 3 (edited)");
    EXPECT_EQ(text_or_empty(header(1), key::kLabel), "Site 3");
    EXPECT_EQ(text_or_empty(header(1), key::kCalibrationEdit), calibration_edit);
    choose_dataset(1);
    EXPECT_EQ(left_text() + right_text(), edited_pane);
    EXPECT_EQ(window->selected_index(), 1u);

    // Default removes the override from the library too.
    when_open<view::CalibrationDialog>([&](view::CalibrationDialog* d) {
        QTest::mouseClick(d->default_button(), Qt::LeftButton);
    });
    QTest::mouseClick(window->panes().calib_edit_button(), Qt::LeftButton);
    settle();
    sync();
    auto lib = library::open_sqlite_library(path());
    const auto entries = lib->list({});
    ASSERT_EQ(entries.size(), 4u);
    const auto edits = lib->edits(entries[1].id);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0].key, key::kLabel);
}

// The chooser marks an edit that shows nowhere in its text (a calibration), drops the mark when
// the edit is reverted, and its position still selects the dataset.
TEST_F(LibraryWindow, ChooserMarksEditedDatasetsAndItsPositionStillSelects) {
    open(kSample);
    choose_dataset(2);
    pick_calibration(false);
    ASSERT_FALSE(text_or_empty(header(2), key::kCalibrationEdit).empty());
    EXPECT_EQ(chooser_text(2), "3 - 2024/05/19 09:58:02 (new, edited)");
    EXPECT_EQ(chooser_text(3), "4 - 2024/05/20 11:32:02 (new)");

    // Known and edited after the same file again; the position picks that dataset.
    open(kSample);
    EXPECT_EQ(chooser_text(2), "3 - 2024/05/19 09:58:02 (edited)");
    EXPECT_EQ(chooser_text(3), "4 - 2024/05/20 11:32:02");
    for (int position : {3, 2, 0}) {
        choose_dataset(position);
        EXPECT_EQ(window->selected_index(), std::size_t(position));
        EXPECT_EQ(window->dataset_optionmenu()->currentText(), chooser_text(position));
    }
    choose_dataset(2);
    const std::string start(text_or_empty(header(2), key::kTimeStart));
    EXPECT_THAT(left_text() + right_text(), HasSubstr(start));

    // Default: no edit left, no mark.
    pick_calibration(true);
    sync();
    EXPECT_EQ(chooser_text(2), "3 - 2024/05/19 09:58:02");
    EXPECT_EQ(window->selected_index(), 2u);
}

TEST_F(LibraryWindow, ReceivedDatasetsAreRecordedAndADamagedLibraryChangesNothingElse) {
    feed(dataset_text(ecoli_header(), 20) + dataset_text(enterococci_header(), 20));
    sync();
    EXPECT_EQ(status(), "Download complete: 2 datasets (2 new)");
    EXPECT_EQ(library::open_sqlite_library(path())->list({}).size(), 2u);

    // Another window on a damaged library: told once, the download shown as ever.
    WindowTest::TearDown();
    store.clear();
    library.reset();
    const std::string damaged = "not a library";
    { std::ofstream(path(), std::ios::trunc) << damaged; }
    WindowTest::SetUp();
    attach();
    feed(dataset_text(ecoli_header(), 20));
    sync();
    EXPECT_THAT(status(), HasSubstr("Library not available"));
    EXPECT_EQ(window->dataset_optionmenu()->count(), 1);
    EXPECT_TRUE(window->button_csv()->isEnabled());
    std::ifstream in(path());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), damaged);
}

// The library held by another program (sqlite3's BEGIN IMMEDIATE): an edit waits in the queue
// and the window says so, lastingly; a capture opened meanwhile and its edit wait too; Quit
// asks. Once the library answers they are saved in order, the note clears, the datasets get
// their marks, and holding it again is told again.
TEST_F(LibraryWindow, EditsWaitWhileTheLibraryIsHeldAndAreSavedWhenItAnswers) {
    const QString other_capture = dir.file_path("other.txt");
    {
        std::ofstream(other_capture.toStdString())
            << dataset_text(with(ecoli_header(), "Time start", "2024/06/01 08:00:00"), 20);
    }
    open(kSample);
    ASSERT_EQ(status(), "Opened: 4 datasets (4 new)");
    LibraryHolder other(path());

    ::testing::internal::CaptureStdout();
    choose_dataset(1);
    set_label("A");
    sync();
    std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("another program holds it"));
    EXPECT_EQ(status(), "Library not available (see the console)");
    EXPECT_EQ(waiting(), "1 edit not yet saved");

    open(other_capture);
    choose_dataset(0);
    set_label("B");
    sync();
    EXPECT_EQ(waiting(), "2 edits not yet saved");
    EXPECT_EQ(status(), "Library not available (see the console)");
    EXPECT_EQ(chooser_text(0).toStdString(), "1 - 2024/06/01 08:00:00 \u2013 B (edited)");

    // Quit asks while edits wait; No keeps the window open.
    std::vector<QString> asked;
    view::set_question_hook([&](const QString&, const QString& text) {
        asked.push_back(text);
        return false;
    });
    EXPECT_FALSE(window->close());
    view::set_question_hook({});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_THAT(asked[0].toStdString(), HasSubstr("2 edits not yet saved"));
    EXPECT_THAT(asked[0].toStdString(), HasSubstr("library-queue.sqlite3"));

    other.release();
    library->retry();
    sync();
    EXPECT_EQ(waiting(), "");
    EXPECT_EQ(status(), "Opened: 1 dataset (1 new)");
    EXPECT_EQ(chooser_text(0).toStdString(), "1 - 2024/06/01 08:00:00 \u2013 B (new, edited)");
    {
        auto lib = library::open_sqlite_library(path());
        const auto labelled = lib->list({});
        std::vector<std::string> labels;
        for (const library::Entry& e : labelled) labels.push_back(e.label);
        EXPECT_THAT(labels, ::testing::UnorderedElementsAre("", "A", "", "", "B"));
    }

    // Held again: told again, and saved once it answers.
    other.hold();
    ::testing::internal::CaptureStdout();
    set_label("C");
    sync();
    console = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(console, HasSubstr("another program holds it"));
    EXPECT_EQ(waiting(), "1 edit not yet saved");
    other.release();
    library->retry();
    sync();
    EXPECT_EQ(waiting(), "");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(window->library_status()->toolTip(), "");
}

// The first start imports the saved downloads, also when another program made the library
// just before (nivaro-cli library import at the same moment); later starts do not.
TEST_F(LibraryWindow, FirstStartImportsTheSavedDownloads) {
    library::open_sqlite_library(path());
    QDir().mkpath(dir.file_path("downloads"));
    QFile::copy(kSample, dir.file_path("downloads/2024-05-20_11-32-02_ttyUSB0.txt"));
    { std::ofstream(dir.file_path("downloads/notes.txt").toStdString()) << "not a download"; }
    library->import_folder(dir.file_path("downloads").toStdString());
    sync();
    EXPECT_EQ(status(), "Library: 4 datasets imported from the saved downloads");
    auto entries = library::open_sqlite_library(path())->list({});
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_THAT(entries[0].source_file, HasSubstr("2024-05-20_11-32-02_ttyUSB0.txt"));

    {
        std::ofstream(dir.file_path("downloads/b.txt").toStdString())
            << dataset_text(ecoli_header(), 20);
    }
    library->import_folder(dir.file_path("downloads").toStdString());
    sync();
    EXPECT_EQ(library::open_sqlite_library(path())->list({}).size(), 4u);
}

// Disconnect asks while bytes arrive; No keeps the link, Yes cuts it. What arrived is in the
// library with its capture file as the source.
TEST_F(LibraryWindow, DisconnectAsksWhileBytesArrive) {
    window->set_downloads_folder(dir.file_path("downloads"));
    window->set_ask_before_cutting(true);
    std::vector<QString> asked;
    bool answer = false;
    view::set_question_hook([&](const QString&, const QString& text) {
        asked.push_back(text);
        return answer;
    });
    // Bytes the disk refused ask apart (a slow build can get there): answered, and shown.
    std::vector<QString> held_asked;
    view::set_choice_hook([&](const QString&, const QString& text, const QStringList&) {
        held_asked.push_back(text);
        return 1;
    });
    Pty pty;
    connect_window(*window, pty.path());
    ASSERT_EQ(window->button_connect()->text(), "Disconnect");
    pty.write(dataset_text(ecoli_header(), 30));
    ASSERT_TRUE(run_ui_until([&] { return store.size() == 1; }, 10s));
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_THAT(asked[0].toStdString(), HasSubstr("A download is in progress\u2026"));
    EXPECT_EQ(window->button_connect()->text(), "Disconnect");
    answer = true;
    QTest::mouseClick(window->button_connect(), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(window->button_connect()->text(), "Connect");
    view::set_question_hook({});
    view::set_choice_hook({});
    for (const QString& text : held_asked)
        std::cerr << "asked about held bytes: " << text.toStdString() << "\n";
    // Not connected: no question.
    EXPECT_FALSE(window->transfer_in_progress());

    sync();
    const auto entries = library::open_sqlite_library(path())->list({});
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_THAT(entries[0].source_file, HasSubstr(dir.file_path("downloads").toStdString()));
}

// A download's source in the library is the file its capture actually went to: "NAME-2.txt" when
// NAME.txt was taken, none when the capture could not be saved, the new file once "Save the
// download as…" moved it off a full disk.
class LibraryWindowOnADisk : public LibraryWindow {
  protected:
    RecordingFileSystem disk;  // outlives the window and its writer (TearDown ends them)
};

TEST_F(LibraryWindowOnADisk, ADownloadsSourceIsTheFileItsCaptureWentTo) {
    enum class Case { Taken, Unsaved, Moved };
    for (const Case c : {Case::Taken, Case::Unsaved, Case::Moved}) {
        const char* names[] = {"saved beside a file of its name", "not saved", "moved"};
        SCOPED_TRACE(names[int(c)]);
        const std::string serial = std::string("NV-") + names[int(c)];
        const QString folder = dir.file_path(QStringLiteral("downloads-%1").arg(int(c)));
        if (c == Case::Unsaved)
            std::ofstream(folder.toStdString()) << "a file where the folder should be";
        else
            QDir().mkpath(folder);
        disk.set_room(c == Case::Moved ? 0 : RecordingFileSystem::kNoLimit, folder.toStdString());
        window->set_downloads_folder(folder);
        Pty pty;
        // Every name the capture can be given in the next minute is taken.
        const std::time_t now = std::time(nullptr);
        for (std::time_t t = now - 1; c == Case::Taken && t < now + 60; ++t)
            std::ofstream(
                (folder + '/' + QString::fromStdString(link::capture_file_name(pty.path(), t)))
                    .toStdString())
                << "taken";
        connect_window(*window, pty.path());
        ASSERT_EQ(window->button_connect()->text(), "Disconnect");
        pty.write(dataset_text(with(ecoli_header(), "Serial", serial), 30));
        ASSERT_TRUE(run_ui_until([&] { return store.size() == 1; }, 10s));
        if (c == Case::Moved)
            ASSERT_TRUE(run_ui_until([&] { return window->notice_bar()->isVisible(); }, 10s));
        const QString elsewhere = dir.file_path(QStringLiteral("elsewhere"));
        QDir().mkpath(elsewhere);
        reports::set_save_dialog_answer(elsewhere);
        // "Save the download as…" once; asked again (the save failed), Cancel: no endless loop.
        int asked = 0;
        view::set_choice_hook([&asked](const QString&, const QString&, const QStringList&) {
            return asked++ ? 2 : 0;
        });
        QTest::mouseClick(window->button_connect(), Qt::LeftButton);
        view::set_choice_hook({});
        reports::reset_save_dialog_answer();
        ASSERT_EQ(window->button_connect()->text(), "Connect");
        sync();
        library::Filter filter;
        filter.serial = serial;
        const auto entries = library::open_sqlite_library(path())->list(filter);
        ASSERT_EQ(entries.size(), 1u);
        if (c == Case::Unsaved) {
            EXPECT_EQ(entries[0].source_file, "");
            continue;
        }
        const QStringList made =
            QDir(c == Case::Moved ? elsewhere : folder)
                .entryList({c == Case::Moved ? QStringLiteral("*.txt") : QStringLiteral("*-2.txt")},
                           QDir::Files);
        ASSERT_EQ(made.size(), 1) << made.join(' ').toStdString();
        EXPECT_EQ(entries[0].source_file,
                  ((c == Case::Moved ? elsewhere : folder) + '/' + made[0]).toStdString());
        // The history keeps the file first named.
        const auto history = library::open_sqlite_library(path())->history({entries[0].id});
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history[0].key, "Received");
        if (c == Case::Taken) EXPECT_EQ(history[0].after, entries[0].source_file);
    }
}

// The Library view: filters, a sortable table, a trend per label of the selection, Open fills
// the main view's chooser with the selection, exports write the selection's files.
TEST_F(LibraryWindow, LibraryViewFiltersTrendsOpensAndExports) {
    open(kSample);
    choose_dataset(1);
    set_label("Site 3");
    choose_dataset(2);
    set_label("Site 3");
    choose_dataset(3);
    set_label("Site 4");
    sync();
    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->model().rowCount(), 4);
    view->text_filter()->setText("site");
    EXPECT_EQ(view->model().rowCount(), 3);
    view->since_filter()->setText("2024-05-19");
    EXPECT_EQ(view->model().rowCount(), 2);
    view->since_filter()->setText("2024-05-1");  // not a whole date yet: no date filter
    EXPECT_EQ(view->model().rowCount(), 3);
    view->table()->sortByColumn(1, Qt::DescendingOrder);
    EXPECT_EQ(view->model().entry(0).start_time, "2024/05/20 11:32:02");

    view->table()->selectAll();
    EXPECT_EQ(view->selected_ids().size(), 3u);
    EXPECT_EQ(view->trend().series_count(), 2u);  // "Site 3" and "Site 4"
    EXPECT_EQ(view->trend().points().size(), 3u);
    EXPECT_EQ(view->trend().plot()->yAxis->scaleType(), QCPAxis::stLogarithmic);

    view->choose_folder = [&] { return dir.file_path("export"); };
    view->export_selection(app::LibraryWindow::Export::Table);
    ASSERT_FALSE(boxes.empty());
    EXPECT_THAT(boxes.back().text.toStdString(), HasSubstr("1 file(s) written"));
    std::ifstream table(dir.file_path("export/Nivaro_NV23-00412_results.csv").toStdString());
    const std::string text{std::istreambuf_iterator<char>(table), {}};
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << text;
    EXPECT_THAT(text, HasSubstr(";Site 4;"));

    QTest::mouseClick(view->open_button(), Qt::LeftButton);
    settle();
    ASSERT_EQ(store.size(), 3u);
    EXPECT_EQ(window->dataset_optionmenu()->count(), 3);
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "Site 4");  // newest first, as sorted
    sync();
    EXPECT_THAT(chooser_text(0).toStdString(), HasSubstr("\u2013 Site 4"));
}

// The History dialog of the Library view: the selected dataset's changes, newest first, with
// who (from the system, set here through the platform layer) and before → after.
TEST_F(LibraryWindow, HistoryShowsTheChangesNewestFirst) {
    const ScopedIdentity identity("lab-tech", "PC-7");
    open(kSample);
    choose_dataset(1);
    set_label("Site 3");
    set_label("Site 3b");
    sync();
    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    view->text_filter()->setText("Site 3b");
    ASSERT_EQ(view->model().rowCount(), 1);
    view->table()->selectRow(0);
    view->show_history();
    auto* dialog = view->findChild<app::HistoryDialog*>();
    ASSERT_NE(dialog, nullptr);
    QTableWidget* rows = dialog->table();
    ASSERT_EQ(rows->rowCount(), 3);
    EXPECT_EQ(rows->item(0, 2)->text(), "Label");
    EXPECT_EQ(rows->item(0, 3)->text(), "Site 3 \u2192 Site 3b");
    EXPECT_EQ(rows->item(0, 1)->text(), "lab-tech on PC-7");
    EXPECT_EQ(rows->item(1, 3)->text(), "(none) \u2192 Site 3");
    EXPECT_EQ(rows->item(2, 2)->text(), "Received");
    dialog->close();
}

// Sorting by any column, either way, is the library's order; the selection and the current row
// stay on their datasets, and the rows show their figures as they are read.
TEST_F(LibraryWindow, SortingKeepsTheSelectionOnItsDatasets) {
    open(kSample);
    choose_dataset(1);
    set_label("b");
    choose_dataset(2);
    set_label("a");
    sync();
    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    app::LibraryTableModel& model = view->model();
    ASSERT_EQ(model.rowCount(), 4);
    QTableView* table = view->table();
    table->selectRow(1);
    const std::vector<std::int64_t> selected = view->selected_ids();
    ASSERT_EQ(selected.size(), 1u);
    for (int column = 0; column < model.columnCount(); ++column)
        for (const Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            SCOPED_TRACE(column);
            table->sortByColumn(column, order);
            EXPECT_EQ(view->selected_ids(), selected);
            EXPECT_EQ(model.id(table->currentIndex().row()), selected[0]);
        }
    table->sortByColumn(2, Qt::DescendingOrder);
    EXPECT_EQ(model.data(model.index(0, 2), Qt::DisplayRole).toString(), "b");
    EXPECT_EQ(model.data(model.index(1, 2), Qt::DisplayRole).toString(), "a");
    EXPECT_EQ(model.entry(3).label, "");
    table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(model.entry(3).label, "b");
    EXPECT_EQ(model.data(model.index(3, 1), Qt::DisplayRole).toString(),
              QString::fromStdString(model.entry(3).start_time));
}

// The trend under the mouse: hovering a point names its dataset, a click opens that dataset in
// the main view, and a click away from the points opens nothing.
TEST_F(LibraryWindow, TrendHoverNamesADatasetAndAClickOpensIt) {
    open(kSample);
    for (int i : {1, 2}) {
        choose_dataset(i);
        set_label("Site 3");
    }
    sync();
    app::LibraryWindow* view = window->show_library_window();
    ASSERT_NE(view, nullptr);
    view->resize(1000, 700);
    view->text_filter()->setText("site");
    view->table()->selectAll();
    settle();
    app::TrendChart& trend = view->trend();
    ASSERT_EQ(trend.points().size(), 2u);
    QCustomPlot* plot = trend.plot();
    plot->replot();
    const library::TrendPoint wanted = trend.points()[1];
    double x = 0, y = 0;
    plot->graph(0)->coordsToPixels(plot->graph(0)->dataMainKey(1), plot->graph(0)->dataMainValue(1),
                                   x, y);
    const QPoint point(int(std::lround(x)), int(std::lround(y)));
    EXPECT_EQ(trend.point_at(point), 1);
    EXPECT_EQ(trend.point_at(point + QPoint(40, 40)), -1);

    // A move with no button held (QTest::mouseMove only moves the cursor offscreen).
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(plot->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(plot, &move);
    };
    hover(point);
    EXPECT_THAT(trend.hover_text().toStdString(), HasSubstr(wanted.start_key));
    EXPECT_THAT(trend.hover_text().toStdString(), HasSubstr("Site 3"));
    hover(point + QPoint(40, 40));
    EXPECT_TRUE(trend.hover_text().isEmpty());

    QTest::mouseClick(plot, Qt::LeftButton, {}, point + QPoint(40, 40));
    settle();
    EXPECT_EQ(store.size(), 4u);  // nothing opened
    QTest::mouseClick(plot, Qt::LeftButton, {}, point);
    settle();
    ASSERT_EQ(store.size(), 1u);
    EXPECT_EQ(text_or_empty(header(0), key::kTimeStart), "2024/05/19 09:58:02");
    EXPECT_EQ(text_or_empty(header(0), key::kLabel), "Site 3");
}

// The axes never print one tick's text under another tick: not for one dataset, not for counts
// between two powers of ten; with nothing selected they print nothing. The legend shows only
// when its entries fit.
TEST(TrendChartAxes, EveryTickReadsDifferentlyTheLegendFitsAndAnEmptyChartHasNoTickTexts) {
    struct Case {
        const char* name;
        std::vector<library::TrendPoint> points;
    };
    const auto point = [](const char* start, double count) {
        return library::TrendPoint{1, "Site 3", start, count, 12};
    };
    const Case cases[] = {
        {"one dataset", {point("2021/01/01 00:00:00", 100)}},
        {"counts from 60 to 190",
         {point("2021/01/01 00:00:00", 60), point("2021/01/08 00:00:00", 190)}},
        {"five years", {point("2020/03/01 00:00:00", 3), point("2024/11/30 00:00:00", 24000)}},
    };
    app::TrendChart trend;
    trend.resize(900, 300);
    for (const Case& c : cases) {
        trend.set_points(c.points);
        for (QCPAxis* axis : {trend.plot()->xAxis, trend.plot()->yAxis}) {
            const QVector<QString> labels = axis->tickVectorLabels();
            EXPECT_GE(labels.size(), 2) << c.name;
            EXPECT_EQ(QSet<QString>(labels.begin(), labels.end()).size(), labels.size())
                << c.name << ": "
                << QStringList(labels.begin(), labels.end()).join(" | ").toStdString();
        }
    }
    // Twenty labels: more than the legend can list legibly.
    std::vector<library::TrendPoint> many;
    for (int i = 0; i < 20; ++i)
        many.push_back(library::TrendPoint{i, "Site " + std::to_string(i), "2021/01/01 00:00:00",
                                           double(10 + i), 12});
    trend.set_points(many);
    EXPECT_FALSE(trend.plot()->legend->visible());
    trend.set_points(cases[0].points);
    EXPECT_TRUE(trend.plot()->legend->visible());

    trend.set_points({});
    EXPECT_FALSE(trend.plot()->xAxis->tickLabels());
    EXPECT_FALSE(trend.plot()->yAxis->tickLabels());
}

}  // namespace
}  // namespace nivaro::testing
