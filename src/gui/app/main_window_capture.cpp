// The main window and a disk that refuses the download's bytes: the banner that names the folder
// and the reason, and "Save the download as…" before Disconnect and Quit.
#include "gui/app/connection_controller.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/question_box.hpp"

namespace nivaro::app {

// Reads the list afresh from the recorder, so it serves both the recorder's held_changed signal
// and the end of a save below.
void MainWindow::on_capture_held() {
    status_->show_held(connection_->recorder().unsaved());
}

// True lets the caller go on with `action`; false keeps things as they are. The loop ends only on
// an empty list or a choice.
bool MainWindow::settle_unsaved_download(const QString& action) {
    for (;;) {
        const std::vector<link::CaptureStatus> unsaved = connection_->recorder().unsaved();
        if (unsaved.empty()) return true;
        const QString anyway = action == QStringLiteral("Quit")
                                   ? QStringLiteral("Quit and lose them")
                                   : QStringLiteral("Disconnect (keep trying)");
        const int choice = view::ask_choice(
            this, action, held_text(unsaved),
            {QStringLiteral("Save the download as\u2026"), anyway, QStringLiteral("Cancel")});
        // Choices count from 0 in list order: 0 saves, 1 goes on without saving, and every other
        // value counts as Cancel.
        if (choice == 1) return true;
        if (choice != 0) return false;
        const QString folder =
            reports::get_folder_name(this, QStringLiteral("Save the download in"), notes_);
        // Leaving the folder dialog returns to the question instead of cancelling the whole
        // action.
        if (folder.isEmpty()) continue;
        if (const QString why = connection_->recorder().save_unsaved_in(folder); !why.isEmpty()) {
            view::show_error(
                this, QStringLiteral("Save the download"),
                QStringLiteral("The download could not be saved in %1:\n%2").arg(folder, why));
            continue;
        }
        // The banner follows the save; the next round reads the list again and returns true only
        // if nothing is left.
        on_capture_held();
    }
}

}  // namespace nivaro::app
