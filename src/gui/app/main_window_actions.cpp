// The main window's keyboard side and title: menu entries (with shortcuts) for Connect,
// Disconnect and the exports, Esc and the status text while a manual detection is armed, what
// Ctrl+O says while Open is not available, and the title naming what is on display.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>

#include "gui/app/export_actions.hpp"
#include "gui/app/main_window.hpp"
#include "gui/app/saved_downloads.hpp"
#include "gui/app/status_presenter.hpp"
#include "gui/view/guarded.hpp"
#include "gui/view/manual_detection.hpp"
#include "gui/view/qt_text.hpp"

namespace nivaro::app {

using view::guarded;

namespace {

// How long a refusal stays in the status bar.
constexpr int kRefusalMs = 6000;

// A menu entry that presses `button`: one code path, and the button's enabled state decides.
QAction* entry_for(QMenu* menu, QAction* before, const QString& text, const QKeySequence& keys,
                   QPushButton* button) {
    auto* action = new QAction(text, menu);
    action->setShortcut(keys);
    action->setEnabled(button->isEnabled());
    menu->insertAction(before, action);
    QObject::connect(action, &QAction::triggered, button, [button] {
        if (button->isEnabled()) button->click();
    });
    return action;
}

}  // namespace

void MainWindow::build_actions() {
    // The File menu's entries get mnemonics; the new ones go in above "Export results table…".
    for (QAction* a : file_menu_->actions()) {
        const QString text = a->text();
        if (text == QStringLiteral("Open download\u2026"))
            a->setText(QStringLiteral("&Open download\u2026"));
        else if (text == QStringLiteral("Recent downloads"))
            a->setText(QStringLiteral("&Recent downloads"));
        else if (text == QStringLiteral("Show saved downloads"))
            a->setText(QStringLiteral("&Show saved downloads"));
        else if (text == QStringLiteral("Quit"))
            a->setText(QStringLiteral("&Quit"));
    }
    for (QAction* a : help_menu_->actions())
        if (a->text() == QStringLiteral("About")) a->setText(QStringLiteral("&About"));
    action_export_table_->setText(QStringLiteral("Export results &table\u2026"));
    action_export_table_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    QAction* exports = action_export_table_;
    action_connect_ = entry_for(file_menu_, exports, QStringLiteral("&Connect"),
                                QKeySequence(Qt::CTRL | Qt::Key_K), button_connect_);
    action_disconnect_ = entry_for(file_menu_, exports, QStringLiteral("&Disconnect"),
                                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K), button_connect_);
    file_menu_->insertSeparator(exports);
    action_export_pdf_ =
        entry_for(file_menu_, exports, QStringLiteral("Export as &pdf (single)\u2026"),
                  QKeySequence(Qt::CTRL | Qt::Key_P), button_export_);
    action_export_pdf_all_ =
        entry_for(file_menu_, exports, QStringLiteral("Export as pdf (&all)\u2026"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), button_exportAll_);
    action_export_csv_ =
        entry_for(file_menu_, exports, QStringLiteral("Export as &csv (single)\u2026"),
                  QKeySequence(Qt::CTRL | Qt::Key_E), button_csv_);
    action_export_all_csv_ = new QAction(QStringLiteral("Export all datasets as CS&V\u2026"), this);
    action_export_all_csv_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file_menu_->insertAction(exports, action_export_all_csv_);
    for (QAction* a :
         {action_export_pdf_, action_export_pdf_all_, action_export_csv_, action_export_all_csv_})
        exports_->add(a);
    connect(action_export_all_csv_, &QAction::triggered, this,
            [this] { guarded(notes_, "export_all_csv", [&] { export_all_csv(); }); });
    update_connection_actions();

    // Ctrl+O while Open is disabled says why instead of doing nothing.
    open_refused_ = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    open_refused_->setEnabled(false);
    connect(open_refused_, &QShortcut::activated, this, [this] { refuse_open(); });

    esc_cancel_ = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc_cancel_->setEnabled(false);
    connect(esc_cancel_, &QShortcut::activated, this, [this] {
        guarded(notes_, "revert_detection", [&] { detection_->cancel_armed_change(); });
    });
    connect(detection_, &view::ManualDetection::armed_changed, this,
            [this](bool armed) { on_armed_changed(armed); });
}

// Connect and Disconnect follow the link; Ctrl+O's refusal stands in while Open is disabled.
void MainWindow::update_connection_actions() {
    if (!action_connect_) return;  // before build_actions
    const bool busy = opening();
    action_connect_->setEnabled(!connected() && !busy);
    action_disconnect_->setEnabled(connected());
    if (open_refused_) open_refused_->setEnabled(!action_open_->isEnabled());
}

void MainWindow::refuse_open() {
    status_->show_message(
        QString::fromLatin1(connected() ? kOpenWhileConnected : kOpenWhileOpening), kRefusalMs);
}

void MainWindow::update_window_title() {
    setWindowTitle(shown_source_.isEmpty() ? base_title_
                                           : base_title_ + " \u2014 " + shown_source_);
}

void MainWindow::on_armed_changed(bool armed) {
    esc_cancel_->setEnabled(armed);
    if (armed)
        status_->show_message(QString::fromUtf8(kArmedHint));
    else
        status_->clear_message();
}

}  // namespace nivaro::app
