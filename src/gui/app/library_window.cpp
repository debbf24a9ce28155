/*
 * Lets the user search the lab library, see how the results stand and develop, and open or export
 * them. A change in a filter field runs refresh(), which reads the limits and hands the matching
 * ids to the table model; the model comes back through two callbacks, for the figures of rows in
 * view and for a new order. A new selection redraws the trend, and opening, history and export
 * start from the selected ids. The library is reached through library(), which opens it at first
 * need and gives null while it cannot be opened.
 */
#include "gui/app/library_window.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <locale>
#include <set>
#include <sstream>

#include "core/cli/convert.hpp"
#include "core/library/entry_judgement.hpp"
#include "core/model/calibration.hpp"
#include "gui/app/history_dialog.hpp"
#include "gui/app/library_table_model.hpp"
#include "gui/app/limits_dialog.hpp"
#include "gui/app/trend_chart.hpp"
#include "gui/cli/pdf_renderer.hpp"
#include "gui/view/message_boxes.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

namespace {

// Tests the shape, not the calendar: "2024-05-1" fails and "2024-05-17" passes. The pattern is
// static so that it is compiled once, not at each keystroke.
bool is_date_text(const QString& t) {
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d$"));
    return date.match(t).hasMatch();
}

}  // namespace

// Nothing here opens the library: the table has no rows yet, so the sorting set up below ends in
// the model before its orderer is called. The rows come with refresh().
LibraryWindow::LibraryWindow(Opener open, QWidget* parent)
    : QWidget(parent, Qt::Window),
      open_library_(std::move(open)),
      model_(new LibraryTableModel(this)),
      text_(new QLineEdit(this)),
      since_(new QLineEdit(this)),
      until_(new QLineEdit(this)),
      type_(new QComboBox(this)),
      over_limit_(new QCheckBox(QStringLiteral("Over a limit"), this)),
      table_(new QTableView(this)),
      trend_(new TrendChart(this)),
      open_(new QPushButton(QStringLiteral("Open"), this)),
      status_(new QLabel(this)) {
    setWindowTitle(QStringLiteral("Library"));
    setObjectName(QStringLiteral("library_window"));
    text_->setPlaceholderText(QStringLiteral("Label or instrument"));
    since_->setPlaceholderText(QStringLiteral("From YYYY-MM-DD"));
    until_->setPlaceholderText(QStringLiteral("To YYYY-MM-DD"));
    // Has to stay the first item: refresh() takes index 0 to mean no filter by type.
    type_->addItem(QStringLiteral("All types"));
    // Several calibration rows can share a measurement type, which is offered once.
    for (const CalibrationRow& row : CALIBRATION) {
        const QString type = q(std::string(row.measurement_type));
        if (type_->findText(type) < 0) type_->addItem(type);
    }

    auto* filters = new QHBoxLayout;
    filters->addWidget(text_, 2);
    filters->addWidget(since_, 1);
    filters->addWidget(until_, 1);
    filters->addWidget(type_, 1);
    filters->addWidget(over_limit_);

    // The table reads the ids of its rows first and their figures as they come into view.
    model_->set_source(
        [this](const std::vector<std::int64_t>& ids) {
            library::Library* lib = library();
            if (!lib || ids.empty()) return std::vector<library::Entry>{};
            library::Filter f;
            f.ids = ids;
            return lib->list(f);
        },
        [this](const library::ListOrder& order) {
            // Uses filter_ and over_only_ as refresh() left them, so a click on a header neither
            // reads the fields nor judges the datasets again.
            library::Library* lib = library();
            std::vector<std::int64_t> ids =
                lib ? lib->list_ids(filter_, order) : std::vector<std::int64_t>{};
            // Erasing keeps the library's order: ids 4, 9, 2 with 2 and 4 over a limit leave 4, 2.
            // No set at all means the box is not ticked; an empty set means that no row passes.
            if (over_only_)
                std::erase_if(ids, [&](std::int64_t id) { return !over_only_->count(id); });
            return ids;
        });
    table_->setModel(model_);
    table_->setSortingEnabled(true);
    // Column 1 is the start time, which the model also starts with. Having no rows, it just notes
    // the order for the first refresh().
    table_->sortByColumn(1, Qt::AscendingOrder);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row the same height and columns sized from sample texts: nothing measures the
    // 100,000 rows of a large library.
    QHeaderView* rows = table_->verticalHeader();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setDefaultSectionSize(table_->fontMetrics().height() + 6);
    rows->hide();
    QHeaderView* columns = table_->horizontalHeader();
    columns->setStretchLastSection(true);
    // One text per column in the model's order; the last column, the source, has none because it
    // stretches over the room left.
    const char* const widest[] = {"NV23-00412",
                                  "2024/05/17 15:59:02",
                                  "A site label of some length",
                                  "E.Coli TC Fresh Water",
                                  "1.6.43",
                                  "Fluorescence (h)",
                                  "Absorbance (h)",
                                  "10000 / 10000",
                                  "at or above the action level",
                                  "edited"};
    for (int c = 0; c < int(std::size(widest)); ++c) {
        const QString header = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QFontMetrics& fm = table_->fontMetrics();
        // A text of 90 pixels under a header of 80 gives max(90, 96) + 16 = 112.
        columns->resizeSection(c, std::max(fm.horizontalAdvance(QString::fromLatin1(widest[c])),
                                           fm.horizontalAdvance(header) + 16) +
                                      16);
    }

    auto* buttons = new QHBoxLayout;
    auto* csv = new QPushButton(QStringLiteral("Export CSV\u2026"), this);
    auto* pdf = new QPushButton(QStringLiteral("Export PDF\u2026"), this);
    auto* table = new QPushButton(QStringLiteral("Export results table\u2026"), this);
    auto* history = new QPushButton(QStringLiteral("History\u2026"), this);
    history->setObjectName(QStringLiteral("history_button"));
    auto* limits = new QPushButton(QStringLiteral("Limits\u2026"), this);
    limits->setObjectName(QStringLiteral("limits_button"));
    buttons->addWidget(open_);
    buttons->addWidget(history);
    buttons->addWidget(limits);
    buttons->addWidget(csv);
    buttons->addWidget(pdf);
    buttons->addWidget(table);
    buttons->addStretch(1);
    buttons->addWidget(status_);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(table_);
    split->addWidget(trend_);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    // The trend gets room enough to read its axis and legend from the start.
    trend_->setMinimumHeight(160);
    // 420 to 280 is the same 3 to 2 as the stretch factors, so the panes start with the shares in
    // which later resizing divides the added room.
    split->setSizes({420, 280});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    resize(1100, 750);

    // Connected after the type list is filled, since adding its first item changes the current
    // index and would run refresh() from the constructor.
    for (QLineEdit* e : {text_, since_, until_})
        connect(e, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(type_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    connect(over_limit_, &QCheckBox::toggled, this, [this] { refresh(); });
    connect(limits, &QPushButton::clicked, this, [this] { show_limits(); });
    // The selection model exists only since setModel(); setting another model later would bring a
    // new one without this connection.
    connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { update_trend(); });
    connect(table_, &QTableView::doubleClicked, this, [this] { open_selection(); });
    connect(open_, &QPushButton::clicked, this, [this] { open_selection(); });
    connect(csv, &QPushButton::clicked, this, [this] { export_selection(Export::Csv); });
    connect(pdf, &QPushButton::clicked, this, [this] { export_selection(Export::Pdf); });
    connect(table, &QPushButton::clicked, this, [this] { export_selection(Export::Table); });
    connect(history, &QPushButton::clicked, this, [this] { show_history(); });
    // A dataset picked in the chart opens alone, whatever else is selected in the table.
    connect(trend_, &TrendChart::open_requested, this, [this](std::int64_t id) { open_ids({id}); });
    // Held as a replaceable function, so export_selection() can run without the dialog. An empty
    // answer means that the user cancelled.
    choose_folder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Export into folder"));
    };
}

LibraryWindow::~LibraryWindow() = default;

// A history belongs to one dataset: with none or several selected, nothing happens.
void LibraryWindow::show_history() {
    const std::vector<std::int64_t> ids = selected_ids();
    library::Library* lib = library();
    if (ids.size() != 1 || !lib) return;
    std::vector<library::HistoryRow> rows;
    try {
        rows = lib->history(ids);
    } catch (const library::LibraryError& e) {
        status_->setText(q(e.what()));
        return;
    }
    auto* dialog = new HistoryDialog(
        QStringLiteral("History of dataset %1").arg(QString::number(ids[0])), rows, this);
    // The dialog is not modal and outlives this call, so it deletes itself when closed; as a child
    // of the window it goes with the window at the latest.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void LibraryWindow::show_limits() {
    library::Library* lib = library();
    if (!lib) return;
    LimitsDialog dialog(*lib, this);
    dialog.exec();
    // Without a change the refresh is spared, which would reset the table and lose the selection.
    if (!dialog.changed()) return;
    refresh();
    emit limits_changed();
}

// The window keeps the ownership, and callers must check for null. A failed opening leaves
// library_ empty, so the next call tries again; once open, the same connection serves all later
// calls.
library::Library* LibraryWindow::library() {
    if (!library_) {
        try {
            library_ = open_library_();
        } catch (const std::exception& e) {
            status_->setText(QStringLiteral("Library not available"));
            status_->setToolTip(QString::fromStdString(e.what()));
        }
    }
    return library_.get();
}

// The order of steps matters: limits first, as the rows are judged by them, then the set of
// datasets over a limit, then the ids, which are cut down by that set before the model gets them.
void LibraryWindow::refresh() {
    library::Library* lib = library();
    if (!lib) return;
    library::Filter f;
    f.text = text_->text().toStdString();
    // A date is used once it is whole; a half-typed one does not filter yet.
    if (is_date_text(since_->text())) f.since = since_->text().toStdString();
    if (is_date_text(until_->text())) f.until = until_->text().toStdString();
    if (type_->currentIndex() > 0) f.type = type_->currentText().toStdString();
    try {
        // The limits as they are now: set meanwhile elsewhere, they judge the rows too.
        model_->set_limits(lib->limits());
        over_only_.reset();
        if (over_limit_->isChecked()) {
            over_only_.emplace();
            // Judging needs whole entries, so the ticked box reads everything the filter lets
            // through, not just a page. Only OverLimit counts here, while the table colours lower
            // levels above Within red as well.
            for (const library::Entry& e : lib->list(f))
                if (library::judge_entry(e, model_->limits()).worst == Judgement::OverLimit)
                    over_only_->insert(e.id);
        }
        std::vector<std::int64_t> ids = lib->list_ids(f, model_->sort_order());
        if (over_only_) std::erase_if(ids, [&](std::int64_t id) { return !over_only_->count(id); });
        model_->set_ids(std::move(ids));
        // Kept for the orderer callback, which must ask for the same rows when the user sorts.
        filter_ = std::move(f);
        status_->setText(QStringLiteral("%1 datasets").arg(model_->rowCount()));
    } catch (const std::exception& e) {
        status_->setText(QStringLiteral("Library not available"));
        status_->setToolTip(QString::fromStdString(e.what()));
    }
    // Resetting the model clears the selection without a selectionChanged signal, so the trend has
    // to be told here.
    update_trend();
}

// The set puts the rows in table order, whatever order they were clicked in; trend, opening and
// export get their ids in that order.
std::vector<std::int64_t> LibraryWindow::selected_ids() const {
    std::set<int> rows;
    for (const QModelIndex& i : table_->selectionModel()->selectedRows()) rows.insert(i.row());
    std::vector<std::int64_t> ids;
    for (int r : rows) ids.push_back(model_->id(r));
    return ids;
}

void LibraryWindow::update_trend() {
    library::Library* lib = library();
    if (!lib) return;
    std::vector<std::int64_t> ids = selected_ids();
    // With nothing selected the chart is emptied here, without a question to the library.
    if (ids.empty()) {
        trend_->set_points({});
        return;
    }
    library::Filter f;
    f.ids = std::move(ids);
    try {
        // The chart gets the limits the Judgement column uses, so both tell the same about a
        // dataset.
        trend_->set_limits(model_->limits());
        trend_->set_points(lib->trend(f));
    } catch (const std::exception& e) {
        status_->setText(QString::fromStdString(e.what()));
    }
}

void LibraryWindow::open_selection() {
    open_ids(selected_ids());
}

void LibraryWindow::open_ids(const std::vector<std::int64_t>& ids) {
    library::Library* lib = library();
    if (!lib || ids.empty()) return;
    std::vector<Dataset> datasets;
    // An id for which the library gives no dataset is passed over; the signal goes out if at least
    // one is left, with the datasets in the order of the ids.
    for (std::int64_t id : ids)
        if (std::optional<Dataset> d = lib->dataset(id)) datasets.push_back(std::move(*d));
    if (!datasets.empty()) emit open_datasets(datasets);
}

// The selection is taken before the folder is asked for, and cancelling that question ends the
// export with nothing read or written.
void LibraryWindow::export_selection(Export what) {
    library::Library* lib = library();
    const std::vector<std::int64_t> ids = selected_ids();
    if (!lib || ids.empty()) {
        view::show_info(this, QStringLiteral("Export"), QStringLiteral("Select datasets first."));
        return;
    }
    const QString folder = choose_folder();
    if (folder.isEmpty()) return;
    std::vector<Dataset> datasets;
    for (std::int64_t id : ids)
        if (std::optional<Dataset> d = lib->dataset(id)) datasets.push_back(std::move(*d));
    cli::ExportOptions options;
    options.out_dir = folder.toStdString();
    // Exactly one of the three is set, as each button exports one kind.
    options.csv = what == Export::Csv;
    options.pdf = what == Export::Pdf;
    options.table = what == Export::Table;
    // Whenever the lab has limits, the table and the report say how each dataset stands.
    options.limits = model_->limits();
    options.with_limits = !options.limits.empty();
    std::ostringstream out, err;
    // The commands' counts and texts read the same whatever locale the program runs under.
    out.imbue(std::locale::classic());
    err.imbue(std::locale::classic());
    // The PDF renderer is made just for the PDF export and gets the same limits as the options;
    // the other kinds pass an empty one.
    const cli::ExportResult r = cli::export_files(
        datasets, options, options.pdf ? cli::pdf_renderer(options.limits) : cli::PdfRenderer{},
        out, err);
    // On success the number of files comes from the result and the text in `out` is not shown; on
    // failure the text in `err` becomes the message.
    if (r.exit_code == 0)
        view::show_info(
            this, QStringLiteral("Export"),
            QStringLiteral("%1 file(s) written into %2").arg(r.written.size()).arg(folder));
    else
        view::show_error(this, QStringLiteral("Export"), QString::fromStdString(err.str()));
}

}  // namespace nivaro::app
