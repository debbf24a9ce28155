// Where the window keeps the downloads it receives, and the list of recently opened ones.
#pragma once

#include <QString>
#include <QStringList>

namespace nivaro::app {

// Where the window saves every download: $XDG_DATA_HOME/nivaro-downloader/downloads (or under
// ~/.local/share), the folder nivaro-cli download saves in too.
QString default_downloads_folder();

// Recently opened downloads, newest first, at most kMaxRecent (kept with QSettings).
inline constexpr int kMaxRecent = 10;
QStringList recent_downloads();
// Puts `path` first in the list.
void remember_download(const QString& path);
// The instrument serial of a saved download, once its first dataset came: shown beside the
// file's name in the recent list (the file being written is never renamed for it).
void remember_download_serial(const QString& path, const QString& serial);
// The recent list's entry for `path`: its file name, and "(serial …)" when known.
QString recent_entry_label(const QString& path);

}  // namespace nivaro::app
