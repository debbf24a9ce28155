/*
 * Connects the main window's widgets to LibraryController: calls from the window go down as
 * requests, and the answers come back as signals that update the chooser and the status bar.
 * LibraryState holds what is known of the current display and is replaced as a whole by
 * display_reset, so that call has to come before opened or connected for a new display. Answers
 * carry a display number, and those of an earlier display are dropped. Chooser entries are rebuilt
 * from the store's label and the current header each time, whichever event asked for it.
 */
#include "gui/app/library_bridge.hpp"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "core/model/dataset_edits.hpp"
#include "core/model/summary.hpp"
#include "gui/app/library_controller.hpp"
#include "gui/app/library_window.hpp"
#include "gui/app/limit_alerts.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"
#include "gui/view/question_box.hpp"

namespace nivaro::app {

using view::guarded;

// What the window knows of the library for the datasets on display.
struct LibraryState {
    std::size_t handed = 0;           // datasets of the display handed to the library
    std::vector<signed char> is_new;  // by index: -1 not yet known, 0 known, 1 new
    std::set<std::pair<std::size_t, std::string>> edited;  // keys the user set in this display
    bool opened = false;  // the display is an opened file, not a connection
    // The display's datasets the library recorded, and how many were new: told as received
    // while bytes arrive, as complete once the link is quiet.
    std::optional<std::pair<qulonglong, qulonglong>> recorded;
    QString count_text;  // the last text told of them
};

namespace {

// The store's label of a chooser entry whose text shows more (label, new mark).
constexpr int kStoreLabelRole = Qt::UserRole + 1;

// Also serves as a state: the available handler and display_reset compare the status label with
// this text to learn whether a failure is still being told. Show it only through this constant.
const QString kLibraryNotAvailable = QStringLiteral("Library not available (see the console)");

QString waiting_edits_text(qulonglong edits) {
    return edits == 1 ? QStringLiteral("1 edit not yet saved")
                      : QStringLiteral("%1 edits not yet saved").arg(edits);
}

}  // namespace

// Tries the visible text first, then the store label kept in the entry's data, so both a plain and
// a decorated name are found. Gives -1 when neither matches.
int chooser_position(const QComboBox* chooser, const QString& label) {
    const int shown = chooser->findText(label);
    return shown >= 0 ? shown : chooser->findData(label, kStoreLabelRole);
}

// An entry that was never decorated has no stored label; its text is still the store's own.
QString chooser_store_label(const QComboBox* chooser, int position) {
    const QVariant stored = chooser->itemData(position, kStoreLabelRole);
    return stored.isValid() ? stored.toString() : chooser->itemText(position);
}

LibraryBridge::LibraryBridge(LibraryController& library, DatasetStore& store, QComboBox* chooser,
                             QStatusBar* bar, QMenu* file_menu, Hooks hooks, Notes& notes,
                             QWidget* window)
    : QObject(window),
      library_(library),
      store_(store),
      chooser_(chooser),
      hooks_(std::move(hooks)),
      notes_(notes),
      window_(window),
      state_(std::make_unique<LibraryState>()) {
    status_ = new QLabel(window);
    status_->setObjectName(QStringLiteral("library_status"));
    bar->addWidget(status_);
    connect(&library_, &LibraryController::recorded, this, &LibraryBridge::on_recorded);
    connect(&library_, &LibraryController::display_recorded, this,
            [this](quint64 display, qulonglong count, qulonglong fresh) {
                // The report may have been on its way while the display changed: one for display 3
                // is dropped once display 4 has begun.
                if (display != library_.display()) return;
                state_->recorded = {count, fresh};
                // An empty count_text lets show_count replace whatever the status bar says, and
                // makes the text count as changed, so the datasets over a limit are told again
                // too.
                state_->count_text.clear();
                show_count();
            });
    connect(&library_, &LibraryController::failed, this, [this](const QString& text) {
        notes_.note(text.toStdString());
        status_->setText(kLibraryNotAvailable);
        status_->setToolTip(text);
    });
    connect(&library_, &LibraryController::lost, this, [this](const QString& text) {
        notes_.note(text.toStdString());
        status_->setText(kLibraryNotAvailable);
        status_->setToolTip(text);
    });
    connect(&library_, &LibraryController::available, this, [this] {
        // Only the failure text is taken away; a count or an import's progress shown since then
        // stays.
        if (status_->text() != kLibraryNotAvailable) return;
        status_->clear();
        status_->setToolTip({});
    });
    // Lasting while edits wait in the queue, whatever the status bar tells meanwhile.
    waiting_ = new QLabel(window);
    waiting_->setObjectName(QStringLiteral("library_waiting"));
    waiting_->hide();
    bar->addPermanentWidget(waiting_);
    connect(&library_, &LibraryController::queue_changed, this,
            [this](qulonglong edits, qulonglong) {
                // The second number, all queued changes, is left out here: the label speaks only
                // of the user's edits. At 0 the label is hidden, so its text does not matter then.
                waiting_->setVisible(edits > 0);
                waiting_->setText(waiting_edits_text(edits));
                waiting_->setToolTip(
                    QStringLiteral("The library cannot take them now. They are kept in %1 and "
                                   "saved as soon as it can.")
                        .arg(q(library_.queue_file())));
            });
    connect(&library_, &LibraryController::import_progress, this,
            [this](qulonglong done, qulonglong total, qulonglong datasets) {
                // A total of 0 is the controller's sign that the import has ended. Otherwise done
                // is the zero-based index of the file being read, so 0 of 12 is shown as "1 of
                // 12".
                status_->setText(total == 0
                                     ? QStringLiteral("Library: %1 imported from the saved "
                                                      "downloads")
                                           .arg(counted(datasets, "dataset"))
                                     : QStringLiteral("Importing the saved downloads into the "
                                                      "library: %1 of %2 files")
                                           .arg(done + 1)
                                           .arg(total));
            });
    auto* limits_status = new QLabel(window);
    bar->addWidget(limits_status);
    alerts_ = new LimitAlerts(limits_status, window);
    connect(&library_, &LibraryController::limits_read, alerts_,
            [this](const std::vector<Limit>& limits) { alerts_->set_limits(limits); });
    connect(alerts_, &LimitAlerts::changed, this,
            [this] { guarded(notes_, "limits", [&] { on_limits_changed(); }); });
    library_.read_limits();
    auto* action = new QAction(QStringLiteral("Library\u2026"), window);
    action->setObjectName(QStringLiteral("action_library"));
    action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    // value(2) gives null when the menu has fewer than three actions, and insertAction then
    // appends the entry instead of failing.
    file_menu->insertAction(file_menu->actions().value(2), action);
    connect(action, &QAction::triggered, this,
            [this] { guarded(notes_, "library", [&] { show_library_window(); }); });
}

LibraryBridge::~LibraryBridge() = default;

LibraryWindow* LibraryBridge::show_library_window() {
    // Made once and connected once; later calls reuse the same window, so the connections below
    // are not doubled.
    if (!library_window_) {
        library_window_ = new LibraryWindow(library_.opener(), window_);
        connect(library_window_, &LibraryWindow::open_datasets, this,
                [this](const std::vector<Dataset>& datasets) {
                    guarded(notes_, "library_open", [&] {
                        // The hook may refuse, and the user is then told why nothing opened.
                        if (!hooks_.show_datasets(datasets))
                            view::show_info(library_window_, QStringLiteral("Open"),
                                            QStringLiteral("Disconnect first, then open the "
                                                           "datasets."));
                    });
                });
        // An edit in the Limits dialog takes the same way as the first reading: the controller
        // reads the limits again, and alerts_ then announces what changed.
        connect(library_window_, &LibraryWindow::limits_changed, &library_,
                &LibraryController::read_limits);
    }
    // What is committed shows; the library's thread is not waited for (a first-start import).
    library_window_->refresh();
    library_window_->show();
    library_window_->raise();
    return library_window_;
}

// Called both by the display_recorded handler and at each poll. The recorded numbers stay the same
// between polls, but the hook's answer can change, which turns the text from receiving to complete
// without a new report.
void LibraryBridge::show_count() {
    if (!state_->recorded) return;
    // Another text took the place meanwhile (the library failed, an import runs): it stays.
    if (!state_->count_text.isEmpty() && status_->text() != state_->count_text) return;
    const auto [count, fresh] = *state_->recorded;
    // An opened file is complete by nature, so the hook is not asked for it.
    const bool receiving = !state_->opened && hooks_.receiving();
    const QString text = library_count_text(state_->opened, receiving, count, fresh);
    // Compared before count_text is overwritten below; otherwise the text would never count as
    // changed.
    const bool changed = text != state_->count_text;
    state_->count_text = text;
    status_->setText(state_->count_text);
    // Once the datasets are all in (the text is asked again at every poll).
    if (changed && !receiving) tell_over_limit();
}

// The order matters: datasets still in the store are handed over under the old display number,
// then begin_display starts the next one, and only then are the old indexes and marks forgotten.
void LibraryBridge::display_reset() {
    datasets_arrived();
    library_.begin_display();
    *state_ = LibraryState{};
    alerts_->clear();
    // Set meanwhile in another program or on another PC: the new display is judged by them.
    library_.read_limits();
    // A library still not available stays told (its failure is told once until it works).
    if (status_->text() != kLibraryNotAvailable) status_->clear();
}

// To be called after display_reset: begin_display also ends the waiting for a source, and would
// undo this if it came later.
void LibraryBridge::connected() {
    library_.expect_source();
}

void LibraryBridge::source_known(const QString& path) {
    library_.set_source(path.toStdString());
}

void LibraryBridge::source_moved(const QString& from, const QString& to) {
    library_.move_source(from.toStdString(), to.toStdString());
}

void LibraryBridge::opened(const QString& path) {
    // Set after display_reset, which puts back a state with opened false.
    state_->opened = true;
    library_.set_source(path.toStdString());
}

// Hands over only what lies beyond state_->handed, so it may be called at any time and does
// nothing when there is nothing new. With 2 handed and 5 in the store, it takes indexes 2 to 4.
void LibraryBridge::datasets_arrived() {
    const std::size_t count = store_.size();
    std::vector<Dataset> arrived;
    for (std::size_t i = state_->handed; i < count; ++i)
        if (std::optional<Dataset> d = store_.dataset(i)) arrived.push_back(std::move(*d));
    if (arrived.empty()) return;
    library_.record(state_->handed, std::move(arrived));
    state_->handed = count;
    // The added entries start as -1 and show no "new" mark until on_recorded answers for them.
    state_->is_new.resize(count, -1);
}

void LibraryBridge::edit_made(std::size_t index, const UserEdit& edit) {
    // Noted first, so that a saved value for the same key, arriving later from the library, does
    // not overwrite what the user has just set.
    state_->edited.emplace(index, std::string(edit.key));
    library_.save_edit(index, edit);
    decorate_chooser_entry(index);
}

void LibraryBridge::on_recorded(quint64 display, qulonglong index, bool is_new,
                                const std::vector<UserEdit>& saved) {
    // Besides the display number, the index is checked, since the store may hold fewer datasets by
    // the time the answer arrives.
    if (display != library_.display() || index >= store_.size()) return;
    if (index < state_->is_new.size()) state_->is_new[index] = is_new ? 1 : 0;
    bool changed = false;
    for (const UserEdit& e : saved) {
        // An edit the user made meanwhile wins over the saved one.
        if (state_->edited.count({index, std::string(e.key)})) continue;
        // apply_edit stands on the left of || on purpose: with changed first, the edits after the
        // first successful one would be skipped.
        changed = store_.apply_edit(index, e) || changed;
    }
    // Done even without saved edits, as the "new" mark may have just become known. The signal
    // below goes out only when the store changed.
    decorate_chooser_entry(index);
    if (changed) emit savedEditsApplied(index);
}

// Builds the entry's whole text anew from the store's label, so marks neither pile up nor linger.
// Entry "7" with library label "Tank A", new and edited, becomes "7 – Tank A (new, edited)".
void LibraryBridge::decorate_chooser_entry(std::size_t index) {
    if (int(index) >= chooser_->count()) return;
    const QString base = chooser_store_label(chooser_, int(index));
    const std::optional<Header> h = store_.header(index);
    if (!h) return;
    QString text = base;
    const std::string_view label = text_or_empty(*h, key::kLabel);
    if (!label.empty()) text += QStringLiteral(" \u2013 ") + q(std::string(label));
    // The marks come after the label, so the number stays first.
    QStringList marks;
    if (index < state_->is_new.size() && state_->is_new[index] == 1) marks << QStringLiteral("new");
    if (has_user_edits(*h)) marks << QStringLiteral("edited");
    if (alerts_->over_limit(*h, count_floor_of(*h))) marks << QString::fromLatin1(kOverLimitMark);
    if (!marks.isEmpty()) text += QStringLiteral(" (") + marks.join(QStringLiteral(", ")) + ')';
    // A new text on the current entry could make the combo box emit currentTextChanged; listeners
    // must not take a changed mark for a choice by the user.
    const QSignalBlocker block(chooser_);
    // Keeps the plain label, from which the next decoration starts and by which chooser_position
    // still finds the entry.
    chooser_->setItemData(int(index), base, kStoreLabelRole);
    chooser_->setItemText(int(index), text);
    chooser_->setItemData(int(index), text, Qt::ToolTipRole);
}

void LibraryBridge::on_limits_changed() {
    // Every entry is redone, since a changed limit can remove a mark as well as add one.
    for (int i = 0; i < chooser_->count(); ++i) decorate_chooser_entry(std::size_t(i));
    // Told again only when the display's datasets are all in already.
    if (state_->recorded) tell_over_limit();
    emit limitsChanged();
}

void LibraryBridge::tell_over_limit() {
    std::size_t over = 0;
    // Only the headers are taken from the store. A count of 0 is passed on too, which lets alerts_
    // replace an earlier one.
    for (const Header& h : store_.read([](const DownloadState& s) { return s.header; }))
        if (alerts_->over_limit(h, count_floor_of(h))) ++over;
    alerts_->tell_display(over);
}

bool LibraryBridge::confirm_quit() {
    // Only waiting edits hold up quitting; other queued changes do not lead to the question.
    if (library_.waiting_edits() == 0) return true;
    return view::ask_yes_no(
        window_, QStringLiteral("Quit"),
        QStringLiteral("%1 in the library: it is busy or cannot be used.\n\nThey are kept in "
                       "%2 and saved the next time the library can be used. Quit anyway?")
            .arg(waiting_edits_text(library_.waiting_edits()), q(library_.queue_file())));
}

}  // namespace nivaro::app
