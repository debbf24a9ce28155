/*
 * Assembles the application's main window and keeps what it displays in step with the dataset
 * store, the serial connection and the user's choices. The constructor builds the widgets and
 * wires the connection's signals; start() then sets the connection running. Arriving datasets
 * reach show_arrived, which extends the chooser and selects the first dataset when none is
 * selected; a selection runs through update_dataset_selected, plot_chart and print_dataset, which
 * read the store again. selected_index_ is the state that drawing, exports and edits share, and
 * reset_view drops it along with the charts, the chooser's entries and the panes. Closing asks
 * first, then stops the status bar, the open job and the connection, in that order.
 */
#include "gui/app/main_window.hpp"

#include <qcustomplot.h>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/model/number_format.hpp"
#include "core/model/summary.hpp"
#include "gui/app/connection_controller.hpp"
#include "gui/app/download_opener.hpp"
#include "gui/app/download_recorder.hpp"
#include "gui/app/export_actions.hpp"
#include "gui/app/library_bridge.hpp"
#include "gui/app/logo.hpp"
#include "gui/app/notice_bar.hpp"
#include "gui/app/resource_path.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/app/window_layout.hpp"
#include "gui/app/window_settings.hpp"
#include "gui/reports/csv_export.hpp"
#include "gui/reports/csv_export_all.hpp"
#include "gui/reports/pdf_export.hpp"
#include "gui/view/dataset_charts.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/manual_detection.hpp"
#include "gui/view/qt_text.hpp"
#include "gui/view/summary_panes.hpp"
#include "nivaro_version.hpp"

namespace nivaro::app {

using view::guarded;

namespace {

QWidget* white_frame(QWidget* parent, const char* name) {
    auto* frame = new QWidget(parent);
    frame->setObjectName(QString::fromLatin1(name));
    // A plain child widget lets its parent's background show through; the white set below is
    // painted only with auto-fill on.
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, Qt::white);
    frame->setPalette(pal);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return frame;
}

// `text` is read as Latin-1, one character per byte, so a UTF-8 literal with non-ASCII letters
// would come out garbled.
QPushButton* column_button(QWidget* parent, const char* name, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QComboBox* option_menu(QWidget* parent, const char* name) {
    auto* menu = new QComboBox(parent);
    menu->setObjectName(QString::fromLatin1(name));
    menu->setEditable(false);
    // With this policy the size hint follows the minimum contents length and not the entries, so a
    // long port or dataset label cannot widen the control column.
    menu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    menu->setMinimumContentsLength(1);
    set_width_in_chars(menu, 35);  // longer labels are elided; the tooltip has them
    menu->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The shown label is the chooser's text, not a hint: draw it like an entry.
    QPalette pal = menu->palette();
    // The Disabled group is left out, so a disabled chooser keeps its own placeholder colour.
    for (auto group : {QPalette::Active, QPalette::Inactive})
        pal.setColor(group, QPalette::PlaceholderText, pal.color(group, QPalette::ButtonText));
    menu->setPalette(pal);
    return menu;
}

// The port labels as entries, each with its whole text as its tooltip.
void add_port_labels(QComboBox* menu, const QStringList& labels) {
    for (const QString& label : labels) {
        menu->addItem(label);
        // addItem appends, so the new entry is the last one: with two entries listed before, the
        // third gets its tooltip at index 2.
        menu->setItemData(menu->count() - 1, label, Qt::ToolTipRole);
    }
}

}  // namespace

// Builds the whole window but leaves the connection unstarted. connection_ is made in the
// initialiser list because the body needs its first port scan for the notes and the port chooser.
MainWindow::MainWindow(DatasetStore& store, std::unique_ptr<link::PortLister> lister, Notes& notes,
                       QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      notes_(notes),
      connection_(std::make_unique<ConnectionController>(store, std::move(lister),
                                                         default_downloads_folder(), notes)) {
    const std::vector<std::string>& listport = connection_->first_ports();
    for (const std::string& label : listport) notes_.note("List port: " + label);

    base_title_ = QStringLiteral("Velmora NIVARO Downloader ") +
                  QString::fromStdString(format_fixed2(NIVARO_APP_DOWNLOADER_VERSION));
    setWindowTitle(base_title_);
    const QString icon_path = resource_path(QStringLiteral("logo.ico"));
    const QIcon icon(icon_path);
    // A QIcon can be made from a path that holds no usable image, so a pixmap is requested as a
    // test. A missing file and one that cannot be decoded both end in the note below.
    if (QFileInfo(icon_path).isFile() && !icon.pixmap(32).isNull())
        setWindowIcon(icon);
    else
        notes_.note("logo.ico not found");

    // The order of these calls matters. build_frames makes the panes, charts, notice bar, buttons
    // and choosers; build_detection, build_edits and build_status_bar take those pointers as they
    // are at that moment. The connection is wired last, when the widgets its slots touch exist.
    build_frames();
    build_detection();
    build_edits();
    build_status_bar();
    build_menus();
    build_actions();
    wire_connection();

    QStringList port_labels;
    for (const std::string& label : listport) port_labels << q(label);
    add_port_labels(port_optionmenu_, port_labels);
    const QString remembered = remembered_port_in(port_labels);
    // Without a remembered port in the list, name_port_ still holds the "Please select Port" text,
    // which the chooser then shows as its placeholder.
    update_name_port(remembered.isEmpty() ? name_port_ : remembered);
    // The first size fits the screen's available area (a laptop with a task bar).
    resize(
        initial_window_size(screen() ? screen()->availableGeometry() : QRect(), minimumSizeHint()));
}

// The display's parts follow the connection's signals, in this order: the view first, the
// library (set_library) after it.
void MainWindow::wire_connection() {
    connect(connection_.get(), &ConnectionController::portsScanned, this,
            &MainWindow::on_ports_scanned);
    // Qt calls the slots of one signal in the order they were connected, so a connect made after
    // construction runs after the window's own slot.
    connect(connection_.get(), &ConnectionController::datasetsArrived, this,
            &MainWindow::show_arrived);
    connect(connection_.get(), &ConnectionController::displayReset, this, &MainWindow::reset_view);
    connect(connection_.get(), &ConnectionController::transferInterrupted, this,
            &MainWindow::on_transfer_interrupted);
    connect(connection_.get(), &ConnectionController::savedDownloadsChanged, this,
            &MainWindow::rebuild_recent_menu);
}

// Frames: the control column and the panes on top, the two charts below.
void MainWindow::build_frames() {
    auto* root = new QWidget(this);
    setCentralWidget(root);
    // Both frames take a share of spare height; short of room the charts give way first.
    auto* root_layout = new SpareShareLayout(root);
    root_layout->setContentsMargins(0, 0, 0, 0);

    auto* top_frame = new QWidget(root);
    top_frame->setObjectName(QStringLiteral("top_frame"));
    auto* top_layout = new QHBoxLayout(top_frame);
    top_layout->setContentsMargins(0, 0, 0, 0);
    top_layout->setSpacing(0);

    auto* button_frame = new QWidget(top_frame);
    button_frame->setObjectName(QStringLiteral("button_frame"));
    // At least 250 pixels, wider when the choosers' 35 characters need it.
    button_frame->setMinimumWidth(250);
    // Fixed horizontally: spare width goes to data_frame, which has the stretch factor, and not to
    // the control column.
    button_frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Also creates the dataset chooser and the detection buttons that build_detection hands on
    // later.
    build_controls(button_frame);
    top_layout->addWidget(button_frame, 0, Qt::AlignTop);

    auto* data_frame = new QWidget(top_frame);
    data_frame->setObjectName(QStringLiteral("data_frame"));
    auto* data_layout = new QHBoxLayout(data_frame);
    data_layout->setContentsMargins(15, 6, 15, 6);
    data_layout->setSpacing(0);
    QWidget* data_frame_left = white_frame(data_frame, "data_frame_left");
    QWidget* data_frame_right = white_frame(data_frame, "data_frame_right");
    // The panes share the width as their requested widths do (22 and 18 characters).
    data_layout->addWidget(data_frame_left, 22);
    // Out of 40 shares, 800 pixels split into 440 on the left and 360 on the right, as long as no
    // minimum width gets in the way.
    data_layout->addWidget(data_frame_right, 18);
    top_layout->addWidget(data_frame, 1);

    panes_ = new view::SummaryPanes(data_frame_left, data_frame_right);
    panes_->my_text_left()->insert(QStringLiteral("Select Nivaro Serial Port and Press Connect"),
                                   QStringLiteral("normal"));

    auto* bottom_frame = new QWidget(root);
    bottom_frame->setObjectName(QStringLiteral("bottom_frame"));
    auto* grid = new QGridLayout(bottom_frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Above the charts, hidden until something must not be missed.
    notice_bar_ = new NoticeBar(bottom_frame);
    // Spans both chart columns. Its row has no stretch, so showing the notice takes only the
    // height it needs from the charts.
    grid->addWidget(notice_bar_, 0, 0, 1, 2);
    charts_ = new view::DatasetCharts(notes_, bottom_frame);
    grid->addWidget(charts_->main_chart(), 1, 0);
    grid->addWidget(charts_->adv_chart(), 1, 1);
    grid->setRowStretch(1, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    charts_->main_chart()->setMinimumSize(300, 250);
    charts_->adv_chart()->setMinimumSize(300, 250);

    root_layout->addWidget(top_frame);
    root_layout->addWidget(bottom_frame);
}

// The two detection buttons and their armed state.
void MainWindow::build_detection() {
    view::ManualDetection::Hooks hooks;
    // Read at each call, because the selection changes long after the hooks are made.
    hooks.selected_index = [this] { return selected_index_; };
    hooks.store_edit = [this](std::size_t index, const UserEdit& edit) {
        // A change the store refuses ends here, so edit_made hears only of edits that were
        // applied.
        if (!store_.apply_edit(index, edit)) return false;
        edit_made(index, edit);
        return true;
    };
    hooks.redraw_markers_and_panes = [this](std::size_t index) {
        // The dataset may have left the store by the time of the redraw; then there is nothing to
        // draw. Otherwise only markers and summary are renewed, without deriving the series again
        // as plot_chart does.
        const std::optional<Header> h = store_.header(index);
        if (!h) return;
        charts_->plot_markers(*h, selected_floor(*h));
        print_dataset(index);
    };
    detection_ = new view::ManualDetection(*charts_, dataset_optionmenu_, button_detection_fluo_,
                                           button_detection_abs_, std::move(hooks), notes_, this);
}

// The label editor and the calibration dialog behind the panes' Edit buttons.
void MainWindow::build_edits() {
    // edit_ctx_ is a member because the handlers below use it long after this method returns. It
    // holds plain pointers to the window, the store and the notes, and callbacks bound to this
    // window, so it must not outlive any of them.
    edit_ctx_.root = this;
    edit_ctx_.store = &store_;
    edit_ctx_.notes = &notes_;
    edit_ctx_.selected_index = [this] { return selected_index_; };
    edit_ctx_.plot_chart = [this](std::size_t index) { plot_chart(index); };
    edit_ctx_.print_dataset = [this](std::size_t index) { print_dataset(index); };
    edit_ctx_.edit_made = [this](std::size_t index, const UserEdit& edit) {
        edit_made(index, edit);
    };
    connect(panes_, &view::SummaryPanes::set_label_requested, this,
            [this] { guarded(notes_, "set_label", [&] { view::set_label(edit_ctx_); }); });
    connect(panes_, &view::SummaryPanes::calibration_dialog_requested, this,
            [this](const std::vector<std::string>& calib_list) {
                guarded(notes_, "generate_radio_box", [&] {
                    view::generate_radio_box(edit_ctx_, QStringLiteral("Calibration Menu"),
                                             QStringLiteral("Select calibration:"), calib_list);
                });
            });
}

// Status bar: link state, and the live count of a running download.
void MainWindow::build_status_bar() {
    // The callback dereferences connection_ whenever the counters are asked for, which is why the
    // destructor stops the presenter before it resets the connection.
    status_ = std::make_unique<StatusPresenter>(
        statusBar(), notice_bar_, [this] { return connection_->counters(); }, notes_);
}

// Repeats the stops of on_closing because a window can be destroyed without having been closed;
// status_->stop() and end_open_job() therefore have to bear a second call. Child widgets still
// exist throughout this body: Qt deletes them in the base class destructor, after the members are
// gone.
MainWindow::~MainWindow() {
    status_->stop();
    end_open_job();
    connection_.reset();  // stops the reader thread before anything it posts to goes away
}

// Fills the control column from top to bottom in the order of the addWidget calls. It runs inside
// build_frames, before charts_, detection_ and status_ exist, so the handlers connected here may
// use those only when they run.
void MainWindow::build_controls(QWidget* button_frame) {
    auto* column = new QVBoxLayout(button_frame);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    logo_ = new QLabel(button_frame);
    logo_->setObjectName(QStringLiteral("logo"));
    const QPixmap logo_image =
        logo_pixmap(resource_path(QStringLiteral("Velmoralogo_h70.png")), devicePixelRatioF());
    if (!logo_image.isNull()) logo_->setPixmap(logo_image);  // missing: an empty label
    column->addWidget(logo_, 0, Qt::AlignHCenter);

    port_optionmenu_ = option_menu(button_frame, "port_optionmenu");
    column->addWidget(port_optionmenu_);
    // activated comes from the user's choice alone, not from setCurrentIndex, so update_name_port
    // can move the index without being called again through this handler.
    connect(port_optionmenu_, &QComboBox::activated, this, [this](int i) {
        guarded(notes_, "update_name_port",
                [&] { update_name_port(port_optionmenu_->itemText(i)); });
    });

    button_connect_ = column_button(button_frame, "button_connect", "Connect");
    button_export_ = column_button(button_frame, "button_export", "Export as pdf (single)");
    button_exportAll_ = column_button(button_frame, "button_exportAll", "Export as pdf (all)");
    button_csv_ = column_button(button_frame, "button_csv", "Export as csv (single)");
    for (QPushButton* b : {button_connect_, button_export_, button_exportAll_, button_csv_})
        column->addWidget(b);
    // Enabled until start(), which disables them until a dataset is there.
    exports_ = new ExportActions(true, this);
    for (QPushButton* b : {button_export_, button_exportAll_, button_csv_}) exports_->add(b);
    // One button serves both directions, and the link's state at the moment of the click decides
    // which, not the button's text. The second question is put only after the first was agreed to;
    // a refusal of either leaves the connection as it is.
    connect(button_connect_, &QPushButton::clicked, this, [this] {
        if (connected()) {
            if (confirm_cut_transfer(QStringLiteral("Disconnect")) &&
                settle_unsaved_download(QStringLiteral("Disconnect")))
                guarded(notes_, "disconnect_serial", [&] { disconnect_serial(); });
        } else {
            // Uses name_port_ and not the chooser's current entry, since the chooser may stand at
            // -1 with the label shown only as a placeholder.
            guarded(notes_, "connect_serial", [&] { connect_serial(name_port_); });
        }
    });
    connect(button_export_, &QPushButton::clicked, this,
            [this] { guarded(notes_, "export_pdf", [&] { export_pdf_single(); }); });
    connect(button_exportAll_, &QPushButton::clicked, this,
            [this] { guarded(notes_, "export_pdf_all", [&] { export_pdf_every(); }); });
    connect(button_csv_, &QPushButton::clicked, this,
            [this] { guarded(notes_, "export_csv", [&] { export_csv(); }); });

    auto* selection_frame = new QWidget(button_frame);
    selection_frame->setObjectName(QStringLiteral("selection_frame"));
    auto* selection_layout = new QHBoxLayout(selection_frame);
    selection_layout->setContentsMargins(0, 0, 0, 0);
    dataset_optionmenu_ = option_menu(selection_frame, "dataset_optionmenu");
    dataset_optionmenu_->addItem(QStringLiteral(" "));  // the first menu: one blank entry
    dataset_optionmenu_->setPlaceholderText(QString());
    // Adding an entry to an empty combo box can make it the current one, so the index is put back
    // to -1 after the insertion.
    dataset_optionmenu_->setCurrentIndex(-1);
    selection_layout->addWidget(dataset_optionmenu_, 1);
    column->addWidget(selection_frame);
    connect(dataset_optionmenu_, &QComboBox::activated, this, [this](int i) {
        guarded(notes_, "update_dataset_selected",
                [&] { update_dataset_selected(dataset_optionmenu_->itemText(i)); });
    });

    button_detection_fluo_ =
        column_button(button_frame, "button_detection_fluo", "Set Manual Fluorescence Detection");
    button_detection_abs_ =
        column_button(button_frame, "button_detection_abs", "Set Manual Absorbance Detection");
    column->addWidget(button_detection_fluo_);
    column->addWidget(button_detection_abs_);
    // Takes up the height left over, which keeps the controls together at the top.
    column->addStretch(1);
}

void MainWindow::start() {
    // A second call would connect full_view_requested once more, and each request would then
    // redraw the dataset twice.
    if (started_) return;
    started_ = true;
    connection_->start();
    // The dataset chooser is still enabled at this point, so this reaches the detection buttons as
    // well as the exports.
    enable_all_button(false);
    connect(charts_, &view::DatasetCharts::full_view_requested, this,
            [this] { guarded(notes_, "full_view", [&] { full_view(); }); });
    status_->start();
}

// Depends on the chooser's enabled state, so callers must mind the order: reset_view calls this
// before it disables the chooser, to catch the detection buttons too.
void MainWindow::enable_all_button(bool en) {
    exports_->set_enabled(en);
    // While the chooser is disabled (an armed detection, after a Disconnect) the detection
    // buttons keep their state.
    if (dataset_optionmenu_->isEnabled()) {
        button_detection_fluo_->setEnabled(en);
        button_detection_abs_->setEnabled(en);
    }
}

void MainWindow::update_name_port(const QString& sel) {
    // `sel` may be a reference to name_port_ itself, as when on_ports_scanned selects the same
    // port again; assigning a QString to itself changes nothing.
    name_port_ = sel;
    port_optionmenu_->setPlaceholderText(sel);
    port_optionmenu_->setToolTip(sel);  // the whole label, also when the chooser elides it
    // findText gives -1 for a label that is not listed, and the chooser then shows the placeholder
    // set above. This is how "Please select Port" appears without being an entry.
    port_optionmenu_->setCurrentIndex(port_optionmenu_->findText(sel));
}

// Rebuilds the chooser from the new labels and then settles the selection: the current port if
// still listed, else the remembered one, else the "Please select Port" text.
void MainWindow::on_ports_scanned(const std::vector<std::string>& labels) {
    QStringList items;
    for (const std::string& label : labels) items << q(label);
    {
        // clear() and the first insertion may move the current index; the blocker keeps those
        // passing states from being signalled. Its scope ends before the final selection is made.
        const QSignalBlocker block(port_optionmenu_);
        port_optionmenu_->clear();
        add_port_labels(port_optionmenu_, items);
    }
    // A vanished port leaves the chooser, also the selected one; the port of the last Connect
    // is selected again once it is listed.
    if (items.contains(name_port_)) {
        update_name_port(name_port_);
        return;
    }
    const QString remembered = remembered_port_in(items);
    update_name_port(remembered.isEmpty() ? QString::fromLatin1(kNoPortLabel) : remembered);
}

// Sets the chooser to selected_index_, or to no entry when nothing is selected. This relies on
// chooser entries standing in the store's order, entry i for dataset i.
void MainWindow::show_selected_in_chooser() {
    const QSignalBlocker block(dataset_optionmenu_);
    dataset_optionmenu_->setCurrentIndex(selected_index_ ? int(*selected_index_) : -1);
}

QString MainWindow::selected_dataset() const {
    return selected_index_ ? dataset_optionmenu_->itemText(int(*selected_index_)) : QString();
}

void MainWindow::update_dataset_selected(const QString& sel) {
    const int position = chooser_position(dataset_optionmenu_, sel);
    // The click has already moved the chooser to the rejected entry, so it is put back to the
    // dataset that is really on display.
    if (sel.trimmed().isEmpty() || position < 0) {
        show_selected_in_chooser();  // the blank entry selects nothing
        return;
    }
    // Must be set before plot_chart, which takes the count floor through selected_floor: set
    // later, the new dataset would be drawn with the floor of the one selected before.
    selected_index_ = std::size_t(position);
    show_selected_in_chooser();
    plot_chart(std::size_t(position));
    if (const std::optional<Header> h = store_.header(std::size_t(position)))
        detection_->show_dataset_state(*h);
}

// The fallback serves only when nothing is selected. A selected dataset that the store no longer
// holds gives 0, not the fallback's floor.
int MainWindow::selected_floor(const Header& fallback) const {
    if (!selected_index_) return count_floor_of(fallback);
    const std::optional<Header> selected = store_.header(*selected_index_);
    return selected ? count_floor_of(*selected) : 0;
}

// Draws dataset `index` from the store's present contents: derives the series, notes what was
// missing, hands the series to the charts and renews the summary. Throws std::out_of_range when
// the store has no such dataset, so a caller must be ready for that.
void MainWindow::plot_chart(std::size_t index) {
    const std::optional<Dataset> d = store_.dataset(index);
    if (!d) throw std::out_of_range("no such dataset");
    SampleSeries series = derive_series(d->header, d->rows);
    // Both notes read `series` and so have to come before it is moved into the charts; from then
    // on it is reached through charts_->series().
    if (series.firmware_missing) notes_.note(kNoteFirmwareMissing);
    notes_.note_times(kNoteAbsMissing, series.abs_failures);
    charts_->plot(d->header, std::move(series), selected_floor(d->header));
    print_dataset(index);
}

// Writes the summary panes for dataset `index` and sets the detection buttons by what the summary
// allows. Like plot_chart it throws std::out_of_range for an unknown index.
void MainWindow::print_dataset(std::size_t index) {
    const std::optional<Header> h = store_.header(index);
    if (!h) throw std::out_of_range("no such dataset");
    const Summary summary = panes_->print_dataset(*h, selected_floor(*h));
    // A damaged dataset says so where its summary is read.
    QStringList flaws;
    // Notes count datasets from 1 while the store counts from 0, so index 0 is passed as 1. A
    // missing flaw record is treated as a default one.
    for (const std::string& note :
         flaw_notes(index + 1, store_.flaws(index).value_or(DatasetFlaws{})))
        flaws << q(note);
    // Set even with no flaws: joining an empty list gives an empty text, which removes the tooltip
    // of the dataset shown before.
    panes_->my_text_left()->setToolTip(flaws.join('\n'));
    apply_summary_buttons(summary.fluo_button_enabled, summary.abs_button_enabled);
}

void MainWindow::apply_summary_buttons(bool fluo_enabled, bool abs_enabled) {
    detection_->apply_button_flags(fluo_enabled, abs_enabled);
}

void MainWindow::on_dataset_closed() {
    connection_->announce_datasets();
}

void MainWindow::show_arrived() {
    if (connected() && store_.size() > 0)
        status_->clear_link_notice();  // a dataset came whole: an old outage is past
    status_->tell_flaws(store_);
    update_status();  // the counters change with each close, before the dataset is drawn
    // Listed labels never change: only the new ones are appended, O(1) per close. The last
    // listed label comes along to check that the chooser still lists this store's datasets.
    const int listed = dataset_optionmenu_->count();
    // The single blank entry made by build_controls stands for an empty list; it must be cleared
    // away, not appended to.
    const bool blank = listed == 1 && dataset_optionmenu_->itemText(0) == QLatin1String(" ");
    const bool append = listed > 0 && !blank;
    // With 3 labels listed and 5 datasets in the store, labels_from(2) brings the labels at 2, 3
    // and 4. The one at 2 is compared with the last listed entry, and those at 3 and 4 are new.
    std::optional<std::vector<std::string>> labels =
        store_.labels_from(append ? std::size_t(listed - 1) : 0);
    const bool continues =
        append && labels && !labels->empty() &&
        q(labels->front()) == chooser_store_label(dataset_optionmenu_, listed - 1);
    // The last label differs or is gone, so the store was refilled since the chooser was built:
    // the full list is fetched and replaces the old entries.
    if (append && !continues) labels = store_.labels_from(0);
    if (!labels || labels->empty()) return;  // emptied by a Disconnect meanwhile
    {
        const QSignalBlocker block(dataset_optionmenu_);
        if (!continues) dataset_optionmenu_->clear();
        // When continuing, element 0 is the label already listed, so the loop starts at 1 to avoid
        // a duplicate entry.
        for (std::size_t i = continues ? 1 : 0; i < labels->size(); ++i)
            dataset_optionmenu_->addItem(q((*labels)[i]));
    }
    // Inserting or clearing may have moved the current index with signals blocked, so the chooser
    // is set to the true selection again.
    show_selected_in_chooser();
    // Only the first arrival of a display selects a dataset. Later ones lengthen the list and
    // leave the dataset the user is looking at in place.
    if (!selected_index_) {
        enable_all_button(true);
        // Enabled after enable_all_button: following a reset the chooser was disabled, so that
        // call left the detection buttons alone. Their state then comes from the summary, through
        // the selection made next.
        dataset_optionmenu_->setEnabled(true);
        update_dataset_selected(dataset_optionmenu_->itemText(0));
    }
}

void MainWindow::redraw_changed(std::size_t index) {
    // An empty optional is unequal to any index, so this also returns when nothing is selected.
    if (selected_index_ != index) return;
    plot_chart(index);
    if (const std::optional<Header> h = store_.header(index)) detection_->show_dataset_state(*h);
}

void MainWindow::connect_serial(const QString& port_name) {
    if (opening()) return;  // a saved download is being read; it takes the display
    // What is on display goes (displayReset) once the port opened.
    if (!connection_->connect_port(port_name)) {
        show_connect_failure();
        return;
    }
    if (selected_index_) connection_->reset_display();  // a selection of no dataset
    status_->clear_link_notice();
    status_->clear_capture_notice();
    // A successful connect_port does not settle this by itself: the link is asked again, and the
    // title, button and device text change only if it is really up.
    if (connection_->connected()) {
        const QString& device = connection_->device();
        status_->set_device(device);
        status_->clear_banner();  // a new download: an older interruption is past
        shown_source_ = device;
        update_window_title();
        panes_->show_left_message("Connected to " + device + "\n" +
                                  "Please Press Download data on the Nivaro Setting Menu");
        if (library_) library_->connected();
        button_connect_->setText(QStringLiteral("Disconnect"));
        update_open_actions();
    } else {
        panes_->show_left_message(
            QStringLiteral("Disconnected - Select Nivaro Serial Port and Press Connect"));
    }
    status_->restart_rate();
    update_status();
}

void MainWindow::disconnect_serial() {
    // Returns the number of the dataset that was cut short, counted from 1, so 0 means none was in
    // progress.
    const std::size_t cut = connection_->disconnect();  // displayReset
    shown_source_.clear();
    update_window_title();
    button_connect_->setText(QStringLiteral("Connect"));
    status_->clear_link_notice();
    // Comes after the display was reset and the link notice cleared, so that neither wipes out
    // what is said about the cut dataset.
    if (cut) on_download_cut(cut);
    update_open_actions();
    update_status();
}

// Returns the view to its empty state; the store itself is not touched here. Chooser entries and
// selected_index_ have to go together, because an index left behind would point into an empty
// list.
void MainWindow::reset_view() {
    // An armed detection ends here: its dataset is about to go.
    detection_->end_armed_change();
    charts_->clear();
    // Has to precede disabling the chooser: enable_all_button skips the detection buttons once the
    // chooser is disabled, and they would stay clickable with no dataset.
    enable_all_button(false);
    {
        const QSignalBlocker block(dataset_optionmenu_);
        dataset_optionmenu_->clear();
    }
    dataset_optionmenu_->setEnabled(false);
    selected_index_.reset();
    show_selected_in_chooser();
    panes_->clear();
    panes_->my_text_left()->setToolTip({});
    status_->forget_flaws();
    status_->clear_banner();
}

// Draws the selected dataset anew from the store. Besides the charts' own request, the PDF exports
// receive this as a callback to put the window back in order.
void MainWindow::full_view() {
    if (selected_index_) plot_chart(*selected_index_);
}

// The pages are drawn offscreen; the selected dataset is drawn again at full range before
// the file is written, so the window is restored before the outcome's box.
void MainWindow::export_pdf_single() {
    if (!selected_index_) return;
    reports::export_pdf(
        this, store_, *selected_index_, notes_, [this] { full_view(); }, lab_limits());
}

void MainWindow::export_pdf_every() {
    reports::export_pdf_all(
        this, store_, notes_, [this] { full_view(); }, lab_limits());
}

void MainWindow::export_csv() {
    if (!selected_index_) return;
    const std::optional<Header> h = store_.header(*selected_index_);
    if (!h) return;
    // Passes the series the charts already hold, so it is not derived a second time here. The
    // callback applies the button flags of the summary made during the export, just as
    // print_dataset does for its own.
    reports::export_csv(this, store_, *selected_index_, charts_->series(), selected_floor(*h),
                        notes_, [this](const Summary& s) {
                            apply_summary_buttons(s.fluo_button_enabled, s.abs_button_enabled);
                        });
}

void MainWindow::export_results_table() {
    if (store_.size() == 0) return;
    // Whenever the lab has limits, the table says how each dataset stands against them.
    reports::export_results_table(this, store_, notes_,
                                  lab_limits().empty() ? nullptr : &lab_limits());
}

void MainWindow::export_all_csv() {
    if (store_.size() == 0) return;
    reports::export_all_csv(this, store_, notes_);
}

const SampleSeries& MainWindow::series() const {
    return charts_->series();
}

QLabel* MainWindow::link_status() const {
    return status_->link_label();
}
QLabel* MainWindow::download_status() const {
    return status_->download_label();
}

void MainWindow::update_status() {
    status_->update();
    // library_ stays null in a window without a library, so each use of it is guarded this way.
    if (library_) library_->show_count();
}

bool MainWindow::connected() const {
    // connection_ is null once the destructor has reset it, hence the first test. reader() and
    // connection() have no such test and must not be called that late.
    return connection_ && connection_->connected();
}

link::SerialReader& MainWindow::reader() const {
    return connection_->reader();
}

// Stops the parts but keeps connection_ alive, so its accessors stay usable until the destructor.
// The library is told last, after connection_->stop(), so that it looks at the store once the
// connection has finished with it.
void MainWindow::on_closing() {
    save_window_geometry(*this);
    status_->stop();
    end_open_job();
    connection_->stop();
    if (library_) library_->datasets_arrived();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The questions are put one at a time, and the first refusal skips the rest. An ignored event
    // leaves the window open with nothing stopped, so on_closing may run only after all of them
    // passed.
    if (!confirm_cut_transfer(QStringLiteral("Quit")) ||
        !settle_unsaved_download(QStringLiteral("Quit")) ||
        (library_ && !library_->confirm_quit())) {
        event->ignore();
        return;
    }
    guarded(notes_, "on_closing", [&] { on_closing(); });
    event->accept();
}

}  // namespace nivaro::app
