// Where the program's resource files (window icon, logo) are found.
#pragma once

#include <QString>

namespace nivaro::app {

// The full path of a resource file: the data folder beside the program ("share/nivaro" next to
// it, then "../share/nivaro" for an installed tree), then the current working directory. When
// the file exists nowhere, the path in the current working directory.
QString resource_path(const QString& relative_path);

}  // namespace nivaro::app
