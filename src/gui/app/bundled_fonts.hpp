// Faces shipped with the program (share/nivaro/fonts beside it), for systems that lack the
// report's face: the Windows build ships Nimbus Sans, so its PDFs match the Linux ones.
#pragma once

namespace nivaro::app {

// Adds every .otf/.ttf of the program's font folder to the application's font database, once.
// Needs a QGuiApplication; without a font folder (a Linux install) it does nothing.
void add_bundled_fonts();

}  // namespace nivaro::app
