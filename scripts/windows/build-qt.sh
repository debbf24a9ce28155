#!/usr/bin/env bash
# Cross-builds qtbase 6.4.2 for Windows (MinGW-w64) from Debian's source package, once,
# into a cache outside the repository. Reused when the cache is present.
#   scripts/windows/build-qt.sh            prints the install prefix on the last line
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cache="${NIVARO_WIN_CACHE:-$HOME/.cache/nivaro-downloader}"
prefix="$cache/qt-6.4.2-mingw64"
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

bash "$repo/scripts/windows/install-deps.sh"

src_root="$cache/src"
mkdir -p "$src_root"
cd "$src_root"
if [ ! -d qt6-base-src ]; then
  rm -rf qtbase-fetch && mkdir qtbase-fetch && cd qtbase-fetch
  apt-get source -qq qt6-base=6.4.2* >&2 || apt-get source -qq qt6-base >&2
  dir=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
  mv "$dir" ../qt6-base-src
  cd .. && rm -rf qtbase-fetch
fi

# With OpenGL off, 6.4.2's windows plugin still reaches for the dynamic-GL context in one
# function: guard it as the rest of that file is guarded (idempotent).
win_window="$src_root/qt6-base-src/src/plugins/platforms/windows/qwindowswindow.cpp"
sed -i '/^static inline bool isSoftwareGl()$/,/^}$/s/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' \
  "$win_window"

build="$cache/build-qtbase"
mkdir -p "$build"
off=(opengl vulkan dbus sql network xml concurrent zstd tabletevent)
system=(zlib pcre2 freetype harfbuzz png jpeg)
args=()
for f in "${off[@]}"; do args+=("-DFEATURE_$f=OFF"); done
for f in "${system[@]}"; do args+=("-DFEATURE_system_$f=OFF"); done
nice cmake -S "$src_root/qt6-base-src" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DFEATURE_pkg_config=OFF \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${args[@]}" >&2
nice cmake --build "$build" --parallel "$(nproc)" >&2
cmake --install "$build" >&2
touch "$prefix/.complete"
echo "$prefix"
