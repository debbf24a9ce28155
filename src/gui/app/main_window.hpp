// The main window: control column, summary panes and charts, and the actions of its controls.
#pragma once

#include <QMainWindow>
#include <QString>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/link/dataset_store.hpp"
#include "core/link/download_file.hpp"
#include "core/link/serial_reader.hpp"
#include "core/model/limits.hpp"
#include "core/model/notes.hpp"
#include "core/model/series.hpp"
#include "gui/view/calibration_dialog.hpp"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;

namespace nivaro::view {
class DatasetCharts;
class ManualDetection;
class SummaryPanes;
}  // namespace nivaro::view

namespace nivaro::app {

inline constexpr const char* kNoPortLabel = "Please select Port";

class ConnectionController;
class DownloadOpener;
class ExportActions;
class LibraryBridge;
class LibraryController;
class LibraryWindow;
class LimitAlerts;
class StatusPresenter;
class NoticeBar;

// What the status bar says while a manual detection is armed.
inline constexpr const char* kArmedHint =
    "Click the chart at the detection time \u2014 Esc cancels";
// What Ctrl+O says while Open is not available.
inline constexpr const char* kOpenWhileConnected =
    "Open download is not available while connected: press Disconnect first";
inline constexpr const char* kOpenWhileOpening =
    "A download is being opened: wait for it or cancel";

class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // Scans the ports with `lister` (one "List port: " note per label) and builds the window.
    // The reader thread does not run until start(). Console notes go to `notes`.
    MainWindow(DatasetStore& store, std::unique_ptr<link::PortLister> lister, Notes& notes,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The end of start-up: starts the reader thread and disables the export and detection
    // buttons; from then on closing the window stops the reader.
    void start();

    void enable_all_button(bool en);
    void update_name_port(const QString& sel);
    void update_dataset_selected(const QString& sel);
    void connect_serial(const QString& port_name);
    void disconnect_serial();
    // Datasets arrived in the store (the reader posts this after every close): the display's
    // parts follow (the chooser, the status bar, the library).
    void on_dataset_closed();
    // New port labels from a rescan.
    void on_ports_scanned(const std::vector<std::string>& labels);
    // The link failed: says what was dropped (posted by the reader).
    void on_transfer_interrupted(const DroppedDataset& dropped);
    // The connection was ended with dataset `dataset` (from 1) in progress: says it was not kept.
    void on_download_cut(std::size_t dataset);

    // Opens a saved download (a capture file) as if its bytes had arrived through the link,
    // replacing what is on display; read on a thread of its own, with a progress dialog when
    // it takes a while. Refused (false) while connected or while another file is read. A file
    // that is not a download is told in a message box and changes nothing.
    bool open_download(const QString& path);
    bool opening() const;
    // Where each connection's received bytes are saved (the user's data folder by default).
    void set_downloads_folder(const QString& folder);
    QString downloads_folder() const;

    void plot_chart(std::size_t index);
    void print_dataset(std::size_t index);
    void on_closing();

    // The dataset chooser's position of the selected dataset.
    std::optional<std::size_t> selected_index() const { return selected_index_; }
    const QString& name_port() const { return name_port_; }
    // The chooser's text of the selected dataset; empty when none is selected.
    QString selected_dataset() const;
    // The series of the dataset on display (the charts own it).
    const SampleSeries& series() const;
    link::SerialReader& reader() const;
    ConnectionController& connection() const { return *connection_; }

    // The widgets, for the program's parts and for tests.
    QComboBox* port_optionmenu() const { return port_optionmenu_; }
    QPushButton* button_connect() const { return button_connect_; }
    QPushButton* button_export() const { return button_export_; }
    QPushButton* button_exportAll() const { return button_exportAll_; }
    QPushButton* button_csv() const { return button_csv_; }
    QComboBox* dataset_optionmenu() const { return dataset_optionmenu_; }
    QPushButton* button_detection_fluo() const { return button_detection_fluo_; }
    QPushButton* button_detection_abs() const { return button_detection_abs_; }
    QLabel* logo() const { return logo_; }
    QLabel* link_status() const;
    QMenu* file_menu() const { return file_menu_; }
    QMenu* recent_menu() const { return recent_menu_; }
    QMenu* help_menu() const { return help_menu_; }
    QAction* action_open() const { return action_open_; }
    QAction* action_export_table() const { return action_export_table_; }
    QAction* action_connect() const { return action_connect_; }
    QAction* action_disconnect() const { return action_disconnect_; }
    QAction* action_export_pdf() const { return action_export_pdf_; }
    QAction* action_export_pdf_all() const { return action_export_pdf_all_; }
    QAction* action_export_csv() const { return action_export_csv_; }
    QAction* action_export_all_csv() const { return action_export_all_csv_; }
    NoticeBar* notice_bar() const { return notice_bar_; }
    QLabel* download_status() const;
    view::SummaryPanes& panes() const { return *panes_; }
    view::DatasetCharts& charts() const { return *charts_; }
    view::ManualDetection& detection() const { return *detection_; }

    // The lab library (main_window_library.cpp): datasets shown are recorded, their saved edits
    // come back, edits are saved as they are made. Without one the window keeps nothing.
    void set_library(LibraryController* library);
    QLabel* library_status() const;
    QLabel* library_waiting() const;
    // The Library view (File > Library), made at its first showing.
    LibraryWindow* show_library_window();
    // The lab's limits as last read through the library (null without a library).
    LimitAlerts* limit_alerts() const;
    // Shows datasets taken from the library as an opened download shows its datasets. Refused
    // (false) while connected or while a file is read.
    bool show_datasets(const std::vector<Dataset>& datasets);
    // Whether bytes arrived in the last few seconds (Disconnect, Open and Quit ask first).
    bool transfer_in_progress() const;
    void set_ask_before_cutting(bool ask) { ask_before_cutting_ = ask; }

    // Polls the link counters into the status bar (every 500 ms and at each dataset close).
    void update_status();
    StatusPresenter& status() const { return *status_; }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void wire_connection();
    void build_frames();
    void build_controls(QWidget* button_frame);
    void build_detection();
    void build_edits();
    void build_status_bar();
    // The link is up (until Disconnect, also while the instrument does not answer).
    bool connected() const;
    void show_selected_in_chooser();
    void apply_summary_buttons(bool fluo_enabled, bool abs_enabled);
    // The count floor that counts are shown with: the selected dataset's, else `fallback`'s.
    int selected_floor(const Header& fallback) const;
    void export_pdf_single();
    void export_pdf_every();
    void export_csv();
    void export_results_table();
    void export_all_csv();
    // main_window_actions.cpp: the menu entries of the controls, their shortcuts, Esc while
    // armed, what Ctrl+O says when Open is not available, and the window title.
    void build_actions();
    void update_connection_actions();
    void refuse_open();
    void update_window_title();
    void on_armed_changed(bool armed);
    void full_view();
    // The view's part when what was on display goes: charts, panes, chooser, selection,
    // exports, the flaws told and the banner.
    void reset_view();
    // The view's part when datasets arrive: the status bar, the chooser and, for the first
    // dataset of a display, the exports and its charts.
    void show_arrived();
    // Dataset `index` changed in the store behind the user's back: drawn again if selected.
    void redraw_changed(std::size_t index);
    // main_window_downloads.cpp: the menus, saved downloads, Open and the link's messages.
    void build_menus();
    void rebuild_recent_menu();
    void update_open_actions();
    void open_download_dialog();
    void show_saved_downloads();
    void show_about();
    // A saved download was read whole: it takes the display.
    void show_opened(const QString& path, DownloadFile f);
    void end_open_job();
    void show_connect_failure();
    void set_link_notice(const QString& text);
    void on_capture_failed(const QString& text);
    // main_window_library.cpp
    // The user edited dataset `index`: the library saves it (when there is one).
    void edit_made(std::size_t index, const UserEdit& edit);
    // main_window_limits.cpp: what is on display judged again by the limits read again; the
    // limits the exports judge by.
    void on_limits_changed();
    const std::vector<Limit>& lab_limits() const;
    // Asks before cutting a transfer short; true when the user agrees (or none runs).
    bool confirm_cut_transfer(const QString& action);
    // main_window_capture.cpp
    // The banner while the disk refuses the download's bytes.
    void on_capture_held();
    // Before Disconnect and Quit with bytes the disk refused: offers "Save the download as…";
    // true to go on.
    bool settle_unsaved_download(const QString& action);

    DatasetStore& store_;
    Notes& notes_;
    // The reader, the recorder, Connect and Disconnect; what the store shows.
    std::unique_ptr<ConnectionController> connection_;
    bool started_ = false;
    QString name_port_ = QString::fromLatin1(kNoPortLabel);
    std::optional<std::size_t> selected_index_;

    QLabel* logo_ = nullptr;
    QComboBox* port_optionmenu_ = nullptr;
    QPushButton* button_connect_ = nullptr;
    QPushButton* button_export_ = nullptr;
    QPushButton* button_exportAll_ = nullptr;
    QPushButton* button_csv_ = nullptr;
    ExportActions* exports_ = nullptr;  // the enabled state of the export buttons and entries
    QComboBox* dataset_optionmenu_ = nullptr;
    QPushButton* button_detection_fluo_ = nullptr;
    QPushButton* button_detection_abs_ = nullptr;
    view::SummaryPanes* panes_ = nullptr;
    view::DatasetCharts* charts_ = nullptr;
    view::ManualDetection* detection_ = nullptr;
    view::EditContext edit_ctx_;

    QMenu* file_menu_ = nullptr;
    QMenu* recent_menu_ = nullptr;
    QMenu* help_menu_ = nullptr;
    QAction* action_open_ = nullptr;
    QAction* action_export_table_ = nullptr;
    QAction* action_connect_ = nullptr;
    QAction* action_disconnect_ = nullptr;
    QAction* action_export_pdf_ = nullptr;
    QAction* action_export_pdf_all_ = nullptr;
    QAction* action_export_csv_ = nullptr;
    QAction* action_export_all_csv_ = nullptr;
    QShortcut* open_refused_ = nullptr;  // Ctrl+O while Open is disabled
    QShortcut* esc_cancel_ = nullptr;    // Esc while a manual detection is armed
    NoticeBar* notice_bar_ = nullptr;
    QString base_title_;
    QString shown_source_;  // the port while connected, the file after Open: in the title
    std::unique_ptr<DownloadOpener> opener_;

    LibraryBridge* library_ = nullptr;  // none: the window keeps nothing
    bool ask_before_cutting_ = false;

    std::unique_ptr<StatusPresenter> status_;
};

}  // namespace nivaro::app
