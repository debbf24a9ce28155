/*
 * Finds a resource file by trying a fixed list of folders in order, the first hit winning; the
 * short overload only supplies the real program and working folders to the long one.
 */
#include "gui/app/resource_path.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nivaro::app {

QString resource_path(const QString& relative_path) {
    // Qt knows the program's folder only once an application object exists; without one the empty
    // string skips both program folders.
    const QString program_dir =
        QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    return resource_path(relative_path, program_dir, QDir::currentPath());
}

QString resource_path(const QString& relative_path, const QString& program_dir,
                      const QString& working_dir) {
    QStringList bases;
    if (!program_dir.isEmpty())
        bases << program_dir + "/share/nivaro" << program_dir + "/../share/nivaro";
    bases << working_dir;
    for (const QString& base : bases) {
        const QString candidate = QDir(base).filePath(relative_path);
        // A folder of the same name does not count as a hit. Cleaning turns
        // "/usr/bin/../share/nivaro/x" into "/usr/share/nivaro/x".
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return QDir(working_dir).filePath(relative_path);
}

}  // namespace nivaro::app
