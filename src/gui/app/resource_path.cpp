#include "gui/app/resource_path.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace nivaro::app {

QString resource_path(const QString& relative_path) {
    QStringList bases;
    if (QCoreApplication::instance()) {
        const QString program_dir = QCoreApplication::applicationDirPath();
        bases << program_dir + "/share/nivaro" << program_dir + "/../share/nivaro";
    }
    const QString in_cwd = QDir::current().filePath(relative_path);
    for (const QString& base : bases) {
        const QString candidate = QDir(base).filePath(relative_path);
        if (QFileInfo(candidate).isFile()) return QDir::cleanPath(candidate);
    }
    return in_cwd;
}

}  // namespace nivaro::app
