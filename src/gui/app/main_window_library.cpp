// The main window and the lab library: what is shown is recorded, saved edits come back, the
// chooser shows labels and marks new datasets, and a running transfer is not cut without a
// question.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include "core/model/dataset_edits.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/library_controller.hpp"
#include "gui/app/library_window.hpp"
#include "gui/app/limit_alerts.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/manual_detection.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"
#include "gui/view/question_box.hpp"

namespace nivaro::app {

using view::guarded;

namespace {

// The store's label of a chooser entry whose text shows more (label, new mark).
constexpr int kStoreLabelRole = Qt::UserRole + 1;
// Bytes within this time make a transfer "in progress".
constexpr qint64 kTransferQuietMs = 3000;

const QString kLibraryNotAvailable = QStringLiteral("Library not available (see the console)");

QString waiting_edits_text(qulonglong edits) {
    return edits == 1 ? QStringLiteral("1 edit not yet saved")
                      : QStringLiteral("%1 edits not yet saved").arg(edits);
}

}  // namespace

void MainWindow::set_library(LibraryController* library) {
    library_ = library;
    library_state_ = std::make_unique<LibraryState>();
    library_status_ = new QLabel(this);
    library_status_->setObjectName(QStringLiteral("library_status"));
    statusBar()->addWidget(library_status_);
    connect(library_, &LibraryController::recorded, this, &MainWindow::on_library_recorded);
    connect(library_, &LibraryController::display_recorded, this,
            [this](quint64 display, qulonglong count, qulonglong fresh) {
                if (display != library_->display()) return;
                library_state_->recorded = {count, fresh};
                library_state_->count_text.clear();
                show_library_count();
            });
    connect(library_, &LibraryController::failed, this, [this](const QString& text) {
        notes_.note(text.toStdString());
        library_status_->setText(kLibraryNotAvailable);
        library_status_->setToolTip(text);
    });
    connect(library_, &LibraryController::lost, this, [this](const QString& text) {
        notes_.note(text.toStdString());
        library_status_->setText(kLibraryNotAvailable);
        library_status_->setToolTip(text);
    });
    connect(library_, &LibraryController::available, this, [this] {
        if (library_status_->text() != kLibraryNotAvailable) return;
        library_status_->clear();
        library_status_->setToolTip({});
    });
    // Lasting while edits wait in the queue, whatever the status bar tells meanwhile.
    library_waiting_ = new QLabel(this);
    library_waiting_->setObjectName(QStringLiteral("library_waiting"));
    library_waiting_->hide();
    statusBar()->addPermanentWidget(library_waiting_);
    connect(library_, &LibraryController::queue_changed, this,
            [this](qulonglong edits, qulonglong) {
                library_waiting_->setVisible(edits > 0);
                library_waiting_->setText(waiting_edits_text(edits));
                library_waiting_->setToolTip(
                    QStringLiteral("The library cannot take them now. They are kept in %1 and "
                                   "saved as soon as it can.")
                        .arg(q(library_->queue_file())));
            });
    connect(library_, &LibraryController::import_progress, this,
            [this](qulonglong done, qulonglong total, qulonglong datasets) {
                library_status_->setText(
                    total == 0 ? QStringLiteral("Library: %1 imported from the saved "
                                                "downloads")
                                     .arg(counted(datasets, "dataset"))
                               : QStringLiteral("Importing the saved downloads into the "
                                                "library: %1 of %2 files")
                                     .arg(done + 1)
                                     .arg(total));
            });
    auto* limits_status = new QLabel(this);
    statusBar()->addWidget(limits_status);
    limit_alerts_ = new LimitAlerts(limits_status, this);
    connect(library_, &LibraryController::limits_read, limit_alerts_,
            [this](const std::vector<Limit>& limits) { limit_alerts_->set_limits(limits); });
    connect(limit_alerts_, &LimitAlerts::changed, this,
            [this] { guarded(notes_, "limits", [&] { on_limits_changed(); }); });
    library_->read_limits();
    auto* action = new QAction(QStringLiteral("Library\u2026"), this);
    action->setObjectName(QStringLiteral("action_library"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    file_menu_->insertAction(file_menu_->actions().value(2), action);
    connect(action, &QAction::triggered, this,
            [this] { guarded(notes_, "library", [&] { show_library_window(); }); });
}

LibraryWindow* MainWindow::show_library_window() {
    if (!library_) return nullptr;
    if (!library_window_) {
        library_window_ = new LibraryWindow(library_->opener(), this);
        connect(library_window_, &LibraryWindow::open_datasets, this,
                [this](const std::vector<Dataset>& datasets) {
                    guarded(notes_, "library_open", [&] {
                        if (!show_datasets(datasets))
                            view::show_info(library_window_, QStringLiteral("Open"),
                                            QStringLiteral("Disconnect first, then open the "
                                                           "datasets."));
                    });
                });
        connect(library_window_, &LibraryWindow::limits_changed, library_,
                &LibraryController::read_limits);
    }
    // What is committed shows; the library's thread is not waited for (a first-start import).
    library_window_->refresh();
    library_window_->show();
    library_window_->raise();
    return library_window_;
}

bool MainWindow::show_datasets(const std::vector<Dataset>& datasets) {
    if (connected() || opening() || datasets.empty()) return false;
    reset_view();
    library_opened({});
    DownloadState state;
    state.listdataset.clear();
    for (const Dataset& d : datasets) {
        state.header.push_back(d.header);
        state.dataset.push_back(d.rows);
        state.flaws.push_back(d.flaws);
        state.listdataset.push_back(dataset_label(state.header.size(), d.header));
    }
    store_.replace(std::move(state));
    status_->set_link_notice(
        QStringLiteral("Opened %1 datasets from the library").arg(datasets.size()));
    on_dataset_closed();
    raise();
    activateWindow();
    return true;
}

void MainWindow::show_library_count() {
    if (!library_ || !library_state_->recorded) return;
    // Another text took the place meanwhile (the library failed, an import runs): it stays.
    if (!library_state_->count_text.isEmpty() &&
        library_status_->text() != library_state_->count_text)
        return;
    const auto [count, fresh] = *library_state_->recorded;
    const bool receiving = !library_state_->opened && transfer_in_progress();
    const QString text = library_count_text(library_state_->opened, receiving, count, fresh);
    const bool changed = text != library_state_->count_text;
    library_state_->count_text = text;
    library_status_->setText(library_state_->count_text);
    // Once the datasets are all in (the text is asked again at every poll).
    if (changed && !receiving) tell_over_limit();
}

void MainWindow::library_display_reset() {
    if (!library_) return;
    library_->begin_display();
    *library_state_ = LibraryState{};
    limit_alerts_->clear();
    // Set meanwhile in another program or on another PC: the new display is judged by them.
    library_->read_limits();
    // A library still not available stays told (its failure is told once until it works).
    if (library_status_->text() != kLibraryNotAvailable) library_status_->clear();
}

void MainWindow::library_connected() {
    // The capture file is named at Connect; the datasets of this connection come from it.
    if (library_) library_->set_source(recorder_->planned_path().toStdString());
}

void MainWindow::library_opened(const QString& path) {
    if (!library_) return;
    library_state_->opened = true;
    library_->set_source(path.toStdString());
}

void MainWindow::library_datasets_closed() {
    if (!library_) return;
    const std::size_t count = store_.size();
    std::vector<Dataset> arrived;
    for (std::size_t i = library_state_->handed; i < count; ++i)
        if (std::optional<Dataset> d = store_.dataset(i)) arrived.push_back(std::move(*d));
    if (arrived.empty()) return;
    library_->record(library_state_->handed, std::move(arrived));
    library_state_->handed = count;
    library_state_->is_new.resize(count, -1);
}

void MainWindow::library_edit_made(std::size_t index, const UserEdit& edit) {
    if (!library_) return;
    library_state_->edited.emplace(index, std::string(edit.key));
    library_->save_edit(index, edit);
    decorate_chooser_entry(index);
}

void MainWindow::on_library_recorded(quint64 display, qulonglong index, bool is_new,
                                     const std::vector<UserEdit>& saved) {
    if (!library_ || display != library_->display() || index >= store_.size()) return;
    if (index < library_state_->is_new.size()) library_state_->is_new[index] = is_new ? 1 : 0;
    bool changed = false;
    for (const UserEdit& e : saved) {
        // An edit the user made meanwhile wins over the saved one.
        if (library_state_->edited.count({index, std::string(e.key)})) continue;
        changed = store_.apply_edit(index, e) || changed;
    }
    decorate_chooser_entry(index);
    if (changed && selected_index_ == index) {
        plot_chart(index);
        if (const std::optional<Header> h = store_.header(index))
            detection_->show_dataset_state(*h);
    }
}

void MainWindow::decorate_chooser_entry(std::size_t index) {
    if (int(index) >= dataset_optionmenu_->count()) return;
    const QString base = chooser_store_label(int(index));
    const std::optional<Header> h = store_.header(index);
    if (!h) return;
    QString text = base;
    const std::string_view label = text_or_empty(*h, key::kLabel);
    if (!label.empty()) text += QStringLiteral(" \u2013 ") + q(std::string(label));
    // The marks come after the label, so the number stays first.
    QStringList marks;
    if (index < library_state_->is_new.size() && library_state_->is_new[index] == 1)
        marks << QStringLiteral("new");
    if (has_user_edits(*h)) marks << QStringLiteral("edited");
    if (limit_alerts_ && limit_alerts_->over_limit(*h, count_floor_of(*h)))
        marks << QString::fromLatin1(kOverLimitMark);
    if (!marks.isEmpty()) text += QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + ')';
    const QSignalBlocker block(dataset_optionmenu_);
    dataset_optionmenu_->setItemData(int(index), base, kStoreLabelRole);
    dataset_optionmenu_->setItemText(int(index), text);
    dataset_optionmenu_->setItemData(int(index), text, Qt::ToolTipRole);
}

int MainWindow::chooser_position(const QString& label) const {
    const int shown = dataset_optionmenu_->findText(label);
    return shown >= 0 ? shown : dataset_optionmenu_->findData(label, kStoreLabelRole);
}

QString MainWindow::chooser_store_label(int position) const {
    const QVariant stored = dataset_optionmenu_->itemData(position, kStoreLabelRole);
    return stored.isValid() ? stored.toString() : dataset_optionmenu_->itemText(position);
}

bool MainWindow::confirm_unsaved_library_edits() {
    if (!library_ || library_->waiting_edits() == 0) return true;
    return view::ask_yes_no(
        this, QStringLiteral("Quit"),
        QStringLiteral("%1 in the library: it is busy or cannot be used.\n\nThey are kept in "
                       "%2 and saved the next time the library can be used. Quit anyway?")
            .arg(waiting_edits_text(library_->waiting_edits()), q(library_->queue_file())));
}

bool MainWindow::transfer_in_progress() const {
    return connected() && status_->bytes_within(kTransferQuietMs);
}

bool MainWindow::confirm_cut_transfer(const QString& action) {
    if (!ask_before_cutting_) return true;
    update_status();  // the byte count as of now
    if (!transfer_in_progress()) return true;
    return view::ask_yes_no(this, action,
                            QStringLiteral("A download is in progress\u2026\n\nBytes arrived in "
                                           "the last few seconds. %1 anyway? A dataset still "
                                           "arriving is incomplete and not kept; every byte "
                                           "received stays in the saved download.")
                                .arg(action));
}

}  // namespace nivaro::app
