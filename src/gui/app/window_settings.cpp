/*
 * Keeps the last port label and the window geometry in the program's settings, each under its own
 * key. The port is stored as its whole label but looked up by device alone, so the caller gets the
 * label as it is listed now, not as it was saved.
 */
#include "gui/app/window_settings.hpp"

#include <QByteArray>
#include <QSettings>
#include <QWidget>

#include "core/link/serial_reader.hpp"
#include "gui/view/program_settings.hpp"

namespace nivaro::app {

namespace {

const QString kPortKey = QStringLiteral("window/last_port");
const QString kGeometryKey = QStringLiteral("window/geometry");

std::string device_of(const QString& label) {
    return link::port_device(label.toStdString());
}

}  // namespace

QString remembered_port() {
    return view::program_settings().value(kPortKey).toString();
}

void remember_port(const QString& label) {
    QSettings s = view::program_settings();
    s.setValue(kPortKey, label);
}

QString remembered_port_in(const QStringList& labels) {
    const QString remembered = remembered_port();
    if (remembered.isEmpty()) return {};
    // By device: the description the system gives may change between runs.
    const std::string device = device_of(remembered);
    for (const QString& label : labels)
        if (device_of(label) == device) return label;
    return {};
}

void save_window_geometry(const QWidget& window) {
    QSettings s = view::program_settings();
    s.setValue(kGeometryKey, window.saveGeometry());
}

bool restore_window_geometry(QWidget& window) {
    const QByteArray geometry = view::program_settings().value(kGeometryKey).toByteArray();
    // An empty value means nothing was kept and leaves the window untouched. Qt also returns false
    // for bytes it cannot read as a geometry.
    return !geometry.isEmpty() && window.restoreGeometry(geometry);
}

}  // namespace nivaro::app
