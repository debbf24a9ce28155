#include "gui/app/saved_downloads.hpp"

#include <QFileInfo>
#include <QSettings>

#include "core/link/capture_files.hpp"
#include "gui/view/program_settings.hpp"

namespace nivaro::app {

namespace {

const char* const kRecentKey = "recentDownloads";

}  // namespace

QString default_downloads_folder() {
    return QString::fromStdString(link::saved_downloads_folder());  // nivaro-cli's folder too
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
