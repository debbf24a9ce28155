// The main window and the lab library: the library bridge follows the display, the Library
// view's datasets take the display, and a running transfer is not cut without a question.
#include <QComboBox>
#include <QStatusBar>

#include "gui/app/connection_controller.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/library_bridge.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/question_box.hpp"

namespace nivaro::app {

using view::guarded;

// Call it once the menus, the store and connection_ exist, as all are used here; `library` must
// not be null. Until then library_ is null, and the window works without a library because the
// other methods test for that.
void MainWindow::set_library(LibraryController* library) {
    LibraryBridge::Hooks hooks;
    // The bridge asks the window through these hooks, so it needs no access to the connection or
    // the display.
    hooks.receiving = [this] { return transfer_in_progress(); };
    hooks.show_datasets = [this](const std::vector<Dataset>& datasets) {
        return show_datasets(datasets);
    };
    library_ = new LibraryBridge(*library, store_, dataset_optionmenu_, statusBar(), file_menu_,
                                 std::move(hooks), notes_, this);
    // After the view's own steps (wire_connection): a display's datasets are recorded before
    // the library's display ends.
    connect(connection_.get(), &ConnectionController::displayReset, library_,
            &LibraryBridge::display_reset);
    connect(connection_.get(), &ConnectionController::datasetsArrived, library_,
            &LibraryBridge::datasets_arrived);
    // A connection's datasets come from the file its capture actually went to.
    connect(connection_.get(), &ConnectionController::sourceKnown, library_,
            &LibraryBridge::source_known);
    connect(&connection_->recorder(), &DownloadRecorder::moved, library_,
            &LibraryBridge::source_moved);
    connect(library_, &LibraryBridge::savedEditsApplied, this, &MainWindow::redraw_changed);
    connect(library_, &LibraryBridge::limitsChanged, this, &MainWindow::on_limits_changed);
}

// Null without a library, as are library_waiting and show_library_window, so callers have to test
// the result.
QLabel* MainWindow::library_status() const {
    return library_ ? library_->status_label() : nullptr;
}

QLabel* MainWindow::library_waiting() const {
    return library_ ? library_->waiting_label() : nullptr;
}

LibraryWindow* MainWindow::show_library_window() {
    return library_ ? library_->show_library_window() : nullptr;
}

// False means that nothing was changed: all checks come before the old display is cleared.
bool MainWindow::show_datasets(const std::vector<Dataset>& datasets) {
    if (connected() || opening() || datasets.empty()) return false;
    connection_->reset_display();
    // No path is given, since these datasets come from the library and not from one opened file.
    if (library_) library_->opened({});
    DownloadState state;
    // The labels start from an empty list, so that index i means the same dataset in all four
    // lists.
    state.listdataset.clear();
    for (const Dataset& d : datasets) {
        state.header.push_back(d.header);
        state.dataset.push_back(d.rows);
        state.flaws.push_back(d.flaws);
        // The header is already in the list, so its size is the label's number counted from 1: the
        // first dataset gets 1, the second 2.
        state.listdataset.push_back(dataset_label(state.header.size(), d.header));
    }
    status_->set_link_notice(
        QStringLiteral("Opened %1 datasets from the library").arg(datasets.size()));
    connection_->show(std::move(state));
    // The request may come from the library's window, so this one is brought to the front.
    raise();
    activateWindow();
    return true;
}

// Without a library the edit is not passed on.
void MainWindow::edit_made(std::size_t index, const UserEdit& edit) {
    if (library_) library_->edit_made(index, edit);
}

bool MainWindow::transfer_in_progress() const {
    return connection_->transfer_in_progress();
}

// True means the caller may go on: asking is switched off, nothing is arriving, or the user said
// yes.
bool MainWindow::confirm_cut_transfer(const QString& action) {
    if (!ask_before_cutting_) return true;
    update_status();  // the counters as of now
    if (!transfer_in_progress()) return true;
    // `action` is both the box's title and part of the question: "Quit" gives "Quit anyway?".
    return view::ask_yes_no(this, action,
                            QStringLiteral("A download is in progress\u2026\n\nBytes arrived in "
                                           "the last few seconds. %1 anyway? A dataset still "
                                           "arriving is incomplete and not kept; every byte "
                                           "received stays in the saved download.")
                                .arg(action));
}

}  // namespace nivaro::app
