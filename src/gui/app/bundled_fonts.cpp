/*
 * Loads the font files of the first font folder found, beside the program or one level up, into
 * Qt's application fonts.
 */
#include "gui/app/bundled_fonts.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>

namespace nivaro::app {

void add_bundled_fonts() {
    static bool added = false;
    // A call before the application object exists leaves the flag unset, so a later one still
    // loads.
    if (added || !QCoreApplication::instance()) return;
    added = true;
    const QString program_dir = QCoreApplication::applicationDirPath();
    for (const QString& base :
         {program_dir + "/share/nivaro/fonts", program_dir + "/../share/nivaro/fonts"}) {
        const QDir dir(base);
        if (!dir.exists()) continue;
        for (const QString& name : dir.entryList({"*.otf", "*.ttf"}, QDir::Files, QDir::Name))
            QFontDatabase::addApplicationFont(dir.filePath(name));
        return;
    }
}

}  // namespace nivaro::app
