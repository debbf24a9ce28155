// The window's side of the lab library: the datasets on display are recorded as they arrive,
// their saved edits come back, the user's edits are saved as they are made, the dataset chooser
// shows labels and marks new and edited datasets, and the status bar tells what the library
// recorded (and what it could not). The Library view (File > Library…) opens from here. The
// lab's limits are read at the start, at each display and after the Limits dialog: the chooser
// marks what is over one, and the status bar counts it once the display's datasets are in.
#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/link/dataset_store.hpp"

class QComboBox;
class QLabel;
class QMenu;
class QStatusBar;
class QWidget;

namespace nivaro {
class Notes;
}

namespace nivaro::app {

class LibraryController;
class LibraryWindow;
class LimitAlerts;
struct LibraryState;

// The chooser position of a dataset label: the store's label, or as the chooser shows it
// (with its library label and marks).
int chooser_position(const QComboBox* chooser, const QString& label);
// The store's label of the chooser entry at `position`.
QString chooser_store_label(const QComboBox* chooser, int position);

class LibraryBridge : public QObject {
    Q_OBJECT
  public:
    struct Hooks {
        // Whether bytes of a connection arrive now ("Receiving: …" rather than complete).
        std::function<bool()> receiving;
        // Shows datasets taken from the Library view; false when the window refuses them.
        std::function<bool(const std::vector<Dataset>&)> show_datasets;
    };

    // The library's labels go into `bar`, its menu entry into `file_menu`; the chooser of the
    // datasets of `store` is `chooser`; boxes belong to `window`.
    LibraryBridge(LibraryController& library, DatasetStore& store, QComboBox* chooser,
                  QStatusBar* bar, QMenu* file_menu, Hooks hooks, Notes& notes, QWidget* window);
    ~LibraryBridge() override;

    // What was on display goes: datasets not yet handed over are recorded first, then the
    // library numbers the datasets of the next display from 0.
    void display_reset();
    // Datasets arrived in the store: those not yet handed over are recorded.
    void datasets_arrived();
    // The display is the saved download `path` (empty: datasets from the library itself).
    void opened(const QString& path);
    // A connection started: its datasets wait for the file its capture goes to (source_known),
    // so that their first receipt names it.
    void connected();
    // The file the connection's datasets come from (empty: none could be made).
    void source_known(const QString& path);
    // The program moved the capture file `from` to `to` ("Save the download as…"): the
    // datasets recorded from it name the new file.
    void source_moved(const QString& from, const QString& to);
    // The user changed dataset `index`: saved, and its chooser entry shows it.
    void edit_made(std::size_t index, const UserEdit& edit);
    // What the library recorded of this display ("Receiving: …", "Download complete: …"),
    // asked again at each poll of the status bar.
    void show_count();
    // Asks before quitting while edits wait for the library; true when the user agrees (or
    // none waits).
    bool confirm_quit();

    // The Library view, made at its first showing.
    LibraryWindow* show_library_window();
    QLabel* status_label() const { return status_; }
    QLabel* waiting_label() const { return waiting_; }
    // The lab's limits as last read, and what is told of the display over them.
    LimitAlerts& limit_alerts() const { return *alerts_; }

  signals:
    // Saved edits of dataset `index` were applied to the store: what shows it is drawn again.
    void savedEditsApplied(std::size_t index);
    // The lab's limits differ from those last read: the chooser's marks and the count over a
    // limit follow already; what else shows a judgement is drawn again.
    void limitsChanged();

  private:
    void on_recorded(quint64 display, qulonglong index, bool is_new,
                     const std::vector<UserEdit>& saved);
    void decorate_chooser_entry(std::size_t index);
    void on_limits_changed();
    // The display's datasets are all in: how many are over a limit is told.
    void tell_over_limit();

    LibraryController& library_;
    DatasetStore& store_;
    QComboBox* chooser_;
    Hooks hooks_;
    Notes& notes_;
    QWidget* window_;
    std::unique_ptr<LibraryState> state_;
    QLabel* status_ = nullptr;
    QLabel* waiting_ = nullptr;  // "N edits not yet saved", while any wait
    LibraryWindow* library_window_ = nullptr;
    LimitAlerts* alerts_ = nullptr;
};

}  // namespace nivaro::app
