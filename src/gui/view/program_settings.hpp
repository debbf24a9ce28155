// Where the program keeps what it remembers between runs.
#pragma once

#include <QSettings>

namespace nivaro::view {

// The user's settings of this program: ~/.config/Velmora/NIVARO Downloader.conf on Linux (the
// last export folder, the recent downloads).
QSettings program_settings();

}  // namespace nivaro::view
