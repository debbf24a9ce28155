/*
 * Keeps two entries in the program's settings: an ordered list of recent paths and a map from path
 * to instrument serial. Nothing is cached here, so each call reads the settings again and each
 * change writes a whole value back. Both are keyed by absolute path, which is what ties a serial
 * to its list entry.
 */
#include "gui/app/saved_downloads.hpp"

#include <QFileInfo>
#include <QSettings>

#include "core/link/capture_files.hpp"
#include "gui/view/program_settings.hpp"

namespace nivaro::app {

namespace {

const char* const kRecentKey = "recentDownloads";
const char* const kSerialsKey = "recentDownloadSerials";

QVariantMap download_serials() {
    return view::program_settings().value(QLatin1String(kSerialsKey)).toMap();
}

}  // namespace

QString default_downloads_folder() {
    return QString::fromStdString(link::saved_downloads_folder());  // nivaro-cli's folder too
}

QStringList recent_downloads() {
    const QSettings s = view::program_settings();
    QStringList list = s.value(QLatin1String(kRecentKey)).toStringList();
    // Empty entries go before the trim, so they take no place from a real path.
    list.removeAll(QString());
    while (list.size() > kMaxRecent) list.removeLast();
    return list;
}

void remember_download(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = recent_downloads();
    // Removing the path first moves a known download to the front instead of listing it twice. A
    // new path on a full list makes 11 entries, and the oldest is then dropped.
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > kMaxRecent) list.removeLast();
    QSettings s = view::program_settings();
    s.setValue(QLatin1String(kRecentKey), list);
}

// Call remember_download for the path first: a serial stored for an unlisted path is dropped when
// the next serial is stored for another one. A blank serial changes nothing, so one stored earlier
// stays.
void remember_download_serial(const QString& path, const QString& serial) {
    if (serial.trimmed().isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Only the listed downloads keep theirs, so the map stays as short as the list.
    const QStringList listed = recent_downloads();
    // The map is rebuilt from the listed paths rather than added to, which is how serials of
    // downloads that left the list disappear.
    QVariantMap serials;
    const QVariantMap old = download_serials();
    for (const QString& p : listed)
        if (old.contains(p)) serials.insert(p, old.value(p));
    serials.insert(absolute, serial.trimmed());
    QSettings s = view::program_settings();
    s.setValue(QLatin1String(kSerialsKey), serials);
}

// The path is looked up exactly as given, so pass an entry of recent_downloads(); a relative path
// finds no serial and gives the bare file name.
QString recent_entry_label(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const QString serial = download_serials().value(path).toString();
    return serial.isEmpty() ? name : name + " (serial " + serial + ")";
}

}  // namespace nivaro::app
