// Where the program's resource files (window icon, logo) are found.
#pragma once

#include <QString>

namespace nivaro::app {

// The full path of a resource file: the data folder beside the program ("share/nivaro" next to
// it, as in a build tree), then "../share/nivaro" (an installed tree: /usr/bin and
// /usr/share/nivaro, or the same layout under any other prefix or unpacked anywhere), then the
// current working directory. When the file exists nowhere, the path in the current working
// directory.
QString resource_path(const QString& relative_path);

// The same search from the given program folder (empty: none) and working folder.
QString resource_path(const QString& relative_path, const QString& program_dir,
                      const QString& working_dir);

}  // namespace nivaro::app
