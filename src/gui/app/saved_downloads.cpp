#include "gui/app/saved_downloads.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "gui/view/program_settings.hpp"

namespace nivaro::app {

namespace {

const char* const kRecentKey = "recentDownloads";

}  // namespace

QString default_downloads_folder() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("downloads"));
}

QStringList recent_downloads() {
    const QSettings s = view::program_settings();
    QStringList list = s.value(QLatin1String(kRecentKey)).toStringList();
    list.removeAll(QString());
    while (list.size() > kMaxRecent) list.removeLast();
    return list;
}

void remember_download(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = recent_downloads();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaxRecent) list.removeLast();
    QSettings s = view::program_settings();
    s.setValue(QLatin1String(kRecentKey), list);
}

}  // namespace nivaro::app
