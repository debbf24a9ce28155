/*
 * Turns a count of datasets over a limit into a status label and, at most once until clear(), a
 * notification. tell_display() writes the label on each call, then decides from notified_ and the
 * window's focus whether notify() runs. The limits are held separately: set_limits() stores them
 * and emits changed(), without touching the label.
 */
#include "gui/app/limit_alerts.hpp"

#include <QApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace nivaro::app {

namespace {

// How long the tray icon that carried a notification stays.
constexpr int kTrayIconMs = 15000;

}  // namespace

QString over_limit_text(std::size_t over) {
    if (over == 0) return {};
    return QStringLiteral("%1 %2").arg(over).arg(QString::fromLatin1(kOverLimitMark));
}

LimitAlerts::LimitAlerts(QLabel* status, QWidget* window)
    : QObject(window), status_(status), window_(window) {
    status_->setObjectName(QStringLiteral("limits_status"));
    status_->setStyleSheet(QStringLiteral("color: #b00020; font-weight: bold"));
    status_->hide();
}

LimitAlerts::~LimitAlerts() = default;

void LimitAlerts::set_limits(std::vector<Limit> limits) {
    // Reading the same limits again emits nothing, so listeners act on real differences only.
    if (limits == limits_) return;
    limits_ = std::move(limits);
    emit changed();
}

void LimitAlerts::tell_display(std::size_t over) {
    const QString text = over_limit_text(over);
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
    if (text.isEmpty() || notified_) return;
    // Returning here leaves notified_ false, so a later call for the same display can still notify
    // once the window has lost focus.
    if (window_ && window_->isActiveWindow()) return;
    notified_ = true;
    notify(over == 1 ? QStringLiteral("1 dataset is over a limit")
                     : QStringLiteral("%1 datasets are over a limit").arg(over));
}

void LimitAlerts::clear() {
    status_->clear();
    status_->hide();
    notified_ = false;
}

void LimitAlerts::notify(const QString& text) {
    last_notification_ = text;
    // Offscreen and on desktops without a tray there is nowhere to show it: the status bar
    // tells it alone.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // Made at the first notification and reused; this object owns it as its parent.
    if (!tray_) {
        tray_ = new QSystemTrayIcon(QApplication::windowIcon(), this);
        tray_->setToolTip(QApplication::applicationDisplayName());
        connect(tray_, &QSystemTrayIcon::messageClicked, this, [this] {
            if (!window_) return;
            window_->raise();
            window_->activateWindow();
        });
    }
    tray_->show();
    tray_->showMessage(QStringLiteral("Over a limit"), text, QSystemTrayIcon::Warning);
    // With the icon as the timer's context, the lambda does not run once the icon is destroyed.
    QTimer::singleShot(kTrayIconMs, tray_, [tray = tray_] { tray->hide(); });
}

}  // namespace nivaro::app
