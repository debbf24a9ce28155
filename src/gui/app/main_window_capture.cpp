// The main window and a disk that refuses the download's bytes: the banner that names the folder
// and the reason, and "Save the download as…" before Disconnect and Quit.
#include "gui/app/download_recorder.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/question_box.hpp"

namespace nivaro::app {

namespace {

QString held_text(const std::vector<link::CaptureStatus>& unsaved) {
    const link::CaptureStatus& s = unsaved.front();
    std::uint64_t held = 0, lost = 0;
    for (const link::CaptureStatus& u : unsaved) {
        held += u.held_bytes;
        lost += u.lost_bytes;
    }
    QString text = QStringLiteral(
                       "The download cannot be saved in %1: %2. %3 received bytes are "
                       "kept in memory and saved once the disk has room.")
                       .arg(QString::fromStdString(s.folder), QString::fromStdString(s.held_reason))
                       .arg(qulonglong(held));
    if (lost > 0)
        text +=
            QStringLiteral(" %1 bytes were lost: memory for more ran out.").arg(qulonglong(lost));
    return text;
}

}  // namespace

void MainWindow::on_capture_held() {
    const std::vector<link::CaptureStatus> unsaved = recorder_->unsaved();
    if (unsaved.empty()) {
        // The disk took everything again: the banner about it goes, another stays.
        if (notice_bar_->isVisible() && notice_bar_->text() == capture_held_notice_)
            notice_bar_->hide();
        capture_held_notice_.clear();
        return;
    }
    capture_held_notice_ =
        held_text(unsaved) + QStringLiteral(" Disconnect and Quit offer to save it elsewhere.");
    notice_bar_->show_notice(capture_held_notice_);
}

bool MainWindow::settle_unsaved_download(const QString& action) {
    for (;;) {
        const std::vector<link::CaptureStatus> unsaved = recorder_->unsaved();
        if (unsaved.empty()) return true;
        const QString anyway = action == QStringLiteral("Quit")
                                   ? QStringLiteral("Quit and lose them")
                                   : QStringLiteral("Disconnect (keep trying)");
        const int choice = view::ask_choice(
            this, action, held_text(unsaved),
            {QStringLiteral("Save the download as\u2026"), anyway, QStringLiteral("Cancel")});
        if (choice == 1) return true;
        if (choice != 0) return false;
        const QString folder =
            reports::get_folder_name(this, QStringLiteral("Save the download in"), notes_);
        if (folder.isEmpty()) continue;
        if (const QString why = recorder_->save_unsaved_in(folder); !why.isEmpty()) {
            view::show_error(
                this, QStringLiteral("Save the download"),
                QStringLiteral("The download could not be saved in %1:\n%2").arg(folder, why));
            continue;
        }
        on_capture_held();
    }
}

}  // namespace nivaro::app
