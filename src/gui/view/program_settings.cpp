#include "gui/view/program_settings.hpp"

namespace nivaro::view {

QSettings program_settings() {
    // Under the maker's name, whatever the program file is called.
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Velmora"),
                     QStringLiteral("NIVARO Downloader"));
}

}  // namespace nivaro::view
