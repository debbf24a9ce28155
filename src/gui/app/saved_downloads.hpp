// Where the window keeps the downloads it receives, and the list of recently opened ones.
#pragma once

#include <QString>
#include <QStringList>

namespace nivaro::app {

// The user's data folder for this program (QStandardPaths::AppDataLocation) + "/downloads".
QString default_downloads_folder();

// Recently opened downloads, newest first, at most kMaxRecent (kept with QSettings).
inline constexpr int kMaxRecent = 10;
QStringList recent_downloads();
// Puts `path` first in the list.
void remember_download(const QString& path);

}  // namespace nivaro::app
