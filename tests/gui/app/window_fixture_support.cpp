/*
 * Builds the text of a download from header lines and generated samples, and runs a main window on
 * it without the data passing through a port. SetUp opens the window with a fixed port list and
 * recorded message boxes. feed then pushes text line by line into the store and calls the window's
 * handler directly at each close. choose_dataset goes through the chooser's popup, and settle
 * drains the events this leaves behind. TearDown puts the process-wide hooks and the working
 * directory back for the next test.
 */
#include "window_fixture.hpp"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>

#include <mutex>
#include <sstream>

#include "core/link/stream_parser.hpp"
#include "gui/reports/save_dialog.hpp"
#include "gui/view/summary_panes.hpp"

namespace nivaro::testing {

namespace {

// The same single label at every rescan, so the port chooser changes only when a test changes it.
class FixedPorts : public link::PortLister {
  public:
    std::vector<std::string> list_port_labels() override { return {"/dev/ttyFAKE0: test port"}; }
};

}  // namespace

HeaderLines ecoli_header() {
    return {{"Serial", "NV23-00412"},
            {"Firmware Version", "1.29"},
            {"Incubator Version", "3.5"},
            {"Calibration", "1.6.40"},
            {"Time start", "2024/05/20 11:32:02"},
            {"Incubation Temp", "44.5"},
            {"SampleTemp", "10.2"},
            {"Algorithm version", "3.0"},
            {"Detection E.Coli", "7.76"},
            {"Detection T.C.", "9.5"},
            {"E.Coli/100mL", "2006"},
            {"T.C./100mL", "310"},
            {"Blank_blue", "3503"},
            {"Blank_orange", "3466"}};
}

// The T.C./100mL figure of this calibration appears in the right pane as Enterococci/100mL, with
// its exponent kept: 5.4e+07.
HeaderLines enterococci_header() {
    return {{"Serial", "NV23-00412"},
            {"Firmware Version", "1.28"},
            {"Incubator Version", "3.1"},
            {"Calibration", "1.6.43"},
            {"Time start", "2024/05/17 15:59:02"},
            {"Incubation Temp", "35.0"},
            {"SampleTemp", "8.4"},
            {"Algorithm version", "3.0"},
            {"Detection E.Coli", "N/A"},
            {"Detection T.C.", "1.81"},
            {"E.Coli/100mL", "0"},
            {"T.C./100mL", "5.4e+07"},
            {"Blank_blue", "3739"},
            {"Blank_orange", "3227"}};
}

// `header` is a copy, so the caller's lines stay as they were. A key found keeps its place; a new
// one goes to the end.
HeaderLines with(HeaderLines header, const std::string& key, const std::string& value) {
    for (auto& [k, v] : header)
        if (k == key) {
            v = value;
            return header;
        }
    header.emplace_back(key, value);
    return header;
}

std::string dataset_text(const HeaderLines& header, int samples, int step_s) {
    std::ostringstream out;
    // Each text says 1 here, however many are fed. The chooser numbers by position in the store,
    // so a second dataset is still labelled "2 - ...".
    out << "DataSet:1\r\n";
    for (const auto& [k, v] : header) out << k << ':' << v << "\r\n";
    out << "Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaderDC;\r\n";
    for (int i = 0; i < samples; ++i) {
        // A fluorescence rise and an absorbance fall in the second half.
        const int t = i * step_s;
        // With 40 samples the rise starts after sample 20 and reaches (39 - 20) * 40 = 760 at the
        // last one: Raw_430 falls from 3500 to 3120, Raw_610 from 3000 to 2810, and Fluo climbs
        // from 380 to 1140.
        const int rise = i > samples / 2 ? (i - samples / 2) * 40 : 0;
        out << t << ',' << 3500 - rise / 2 << ',' << 3000 - rise / 4 << ',' << 380 + rise << ','
            << 35.0 - 20.0 / (1 + i) << ',' << (i < 10 ? "1.000" : "0.312") << ";\r\n";
    }
    out << "DataSet:99\r\n";
    return out.str();
}

void settle() {
    // Deferred deletes are sent explicitly because processEvents() may leave them pending outside
    // a running event loop. Several rounds are made because handling one event can post another.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void WindowTest::SetUp() {
    // The icon and logo are found in the working directory.
    previous_dir = QDir::currentPath();
    QDir::setCurrent(QStringLiteral(NIVARO_RESOURCE_DIR));
    // Hooked before the window exists, so that a box raised during construction is recorded too.
    record_boxes(boxes);
    window =
        std::make_unique<app::MainWindow>(store, std::make_unique<FixedPorts>(), console_notes());
    window->resize(1300, 900);
    window->show();
    window->start();
}

void WindowTest::TearDown() {
    window->close();
    // Destroyed while the hooks are still set, so a box raised on the way out is still recorded
    // instead of waiting for a click.
    window.reset();
    view::set_message_box_hook({});
    reports::reset_save_dialog_answer();
    settle();
    QDir::setCurrent(previous_dir);
}

void WindowTest::feed(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // getline drops the newline, so it is added back; the carriage return before it is still
        // in `line`. process_data returns true for the line that closes a dataset.
        if (store.process_data(line + "\n")) window->on_dataset_closed();
    }
}

void WindowTest::choose_dataset(int position) {
    QComboBox* chooser = window->dataset_optionmenu();
    // A failed ASSERT leaves only this function; the calling test goes on with the old selection.
    ASSERT_TRUE(chooser->isEnabled());
    ASSERT_LT(position, chooser->count());
    // The user's choice: the popup's entry is activated.
    chooser->showPopup();
    QAbstractItemView* view = chooser->view();
    const QModelIndex entry = view->model()->index(position, 0);
    view->setCurrentIndex(entry);
    // Return on the popup makes the chooser emit activated(), which a plain setCurrentIndex() on
    // the chooser would not.
    QTest::keyClick(view, Qt::Key_Return);
    settle();
}

Header WindowTest::header(std::size_t index) {
    std::optional<Header> h = store.header(index);
    // Throwing makes a wrong index fail the test with a message, where dereferencing the empty
    // optional would be undefined.
    if (!h) throw std::out_of_range("no dataset " + std::to_string(index));
    return *h;
}

std::string WindowTest::left_text() const {
    return window->panes().my_text_left()->pane_text().toStdString();
}
std::string WindowTest::right_text() const {
    return window->panes().my_text_right()->pane_text().toStdString();
}

QString shown_text(const QComboBox* chooser) {
    return chooser->currentIndex() >= 0 ? chooser->currentText() : chooser->placeholderText();
}

}  // namespace nivaro::testing
