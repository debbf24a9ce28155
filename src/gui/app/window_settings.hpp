// What the window remembers between runs besides the export folder and the recent downloads:
// the last port connected to and the window's size and position.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace nivaro::app {

// The label of the last port a Connect opened; empty when none.
QString remembered_port();
void remember_port(const QString& label);
// The entry of `labels` for the remembered port's device, or an empty text when not listed.
QString remembered_port_in(const QStringList& labels);

// The window's size and position, kept at closing and put back at the next start.
void save_window_geometry(const QWidget& window);
// False when nothing was kept (the window keeps its first size).
bool restore_window_geometry(QWidget& window);

}  // namespace nivaro::app
