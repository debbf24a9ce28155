#!/usr/bin/env bash
# Puts the Windows programs and everything they load into one folder, stripped:
#   scripts/windows/bundle.sh BUILD_DIR QT_PREFIX APP_DIR
# The layout windeployqt would make: Qt and MinGW runtime DLLs beside the programs, Qt's
# plugins in folders of their kind, the resources in share/nivaro (where the programs look).
set -euo pipefail
build="$1" qt="$2" app="$3"
repo="$(cd "$(dirname "$0")/../.." && pwd)"
rm -rf "$app"
mkdir -p "$app/platforms" "$app/imageformats" "$app/styles" "$app/share/nivaro/fonts"
cp "$build/src/nivaro-downloader.exe" "$build/src/nivaro-cli.exe" "$app/"
for m in Core Gui Widgets PrintSupport; do cp "$qt/bin/Qt6$m.dll" "$app/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$qt/plugins/platforms/qoffscreen.dll" "$app/platforms/"
cp "$qt/plugins/imageformats/qico.dll" "$app/imageformats/"
cp "$qt"/plugins/styles/*.dll "$app/styles/" 2>/dev/null || true
gcc_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")
for dll in libstdc++-6.dll libgcc_s_seh-1.dll; do cp "$gcc_dir/$dll" "$app/"; done
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$app/"
cp "$repo/src/resources/logo.ico" "$repo/src/resources/Velmoralogo_h70.png" "$app/share/nivaro/"
# The PDF report's face (metric-compatible with Helvetica), which Windows does not have.
cp /usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf \
   /usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf "$app/share/nivaro/fonts/"
cp "$repo/packaging/copyright" "$app/COPYING.txt"
find "$app" -name '*.exe' -o -name '*.dll' | while read -r f; do
  x86_64-w64-mingw32-strip --strip-unneeded "$f"
done
