#!/usr/bin/env bash
# The Windows build, made on Debian from Debian packages only, tested under Wine:
#   scripts/windows/build.sh            everything: Qt once, the programs, the Wine tests,
#                                       dist/nivaro-downloader-<version>-win64.zip and -setup.exe
#   scripts/windows/build.sh --core     without Qt: the core, its tests and the core's CLI
#                                       check under Wine (what CI runs on a machine with neither
#                                       the Qt cache nor its archive)
#   scripts/windows/build.sh --ci       the programs and the bundle, nivaro-cli.exe's tests, the
#                                       window and an upgrade install under Wine (with a quick,
#                                       uncompressed installer; no dist/): what CI runs
#   scripts/windows/build.sh --no-tests / --no-package
# With NIVARO_SIGN_PKCS12 (and NIVARO_SIGN_PASSWORD) set, the programs, the installer and its
# uninstaller are signed (scripts/windows/sign.sh).
# Caches outside the repository: $NIVARO_WIN_CACHE (default ~/.cache/nivaro-downloader); Qt
# comes from there or its archive (scripts/windows/build-qt.sh). The Wine tests compare against
# the Linux build in build/, which they bring up to date first.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$repo"
core_only=0 run_tests=1 package=1 test_mode=--app quick_installer=0
for arg in "$@"; do
  case "$arg" in
    --core) core_only=1; package=0 ;;
    --ci) package=0; quick_installer=1; test_mode=--cli ;;
    --no-tests) run_tests=0 ;;
    --no-package) package=0 ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done
cache="${NIVARO_WIN_CACHE:-$HOME/.cache/nivaro-downloader}"
export NIVARO_WIN_CACHE="$cache"
mkdir -p "$cache/src"

bash scripts/windows/install-deps.sh
# A compiler cache, when installed, makes a second build (another checkout too) take minutes.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$repo" CCACHE_NOHASHDIR=1
fi
toolchain="$repo/cmake/mingw-w64-x86_64.cmake"

# GoogleTest from /usr/src/googletest, built once by the same toolchain.
gtest="$cache/gtest-mingw64"
if [ ! -f "$gtest/.complete" ]; then
  cmake -S /usr/src/googletest -B "$cache/build-gtest" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest" >/dev/null
  nice cmake --build "$cache/build-gtest" >/dev/null
  cmake --install "$cache/build-gtest" >/dev/null
  touch "$gtest/.complete"
fi

# SQLite from Debian's source package: its amalgamation, made once on this machine.
sqlite="$cache/src/sqlite-amalgamation"
if [ ! -f "$sqlite/.complete" ]; then
  rm -rf "$cache/src/sqlite-fetch" "$sqlite" && mkdir -p "$cache/src/sqlite-fetch/build" "$sqlite"
  (cd "$cache/src/sqlite-fetch" && apt-get source -qq sqlite3 >&2)
  (cd "$cache/src/sqlite-fetch/build" && ../sqlite3-*/configure --disable-tcl >/dev/null &&
    nice make sqlite3.c >/dev/null)
  cp "$cache/src/sqlite-fetch/build/sqlite3.c" "$cache/src/sqlite-fetch/build/sqlite3.h" "$sqlite/"
  rm -rf "$cache/src/sqlite-fetch"
  touch "$sqlite/.complete"
fi

version=$(sed -n 's/^project(nivaro_downloader VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$core_only" = 1 ]; then
  build=build-win-core
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DNIVARO_GUI=OFF -DNIVARO_WIN_PREFIXES="$gtest" -DNIVARO_SQLITE_SOURCE_DIR="$sqlite" >/dev/null
  nice cmake --build "$build" --parallel "$(nproc)"
  if [ "$run_tests" = 1 ]; then bash scripts/windows/test.sh "$build" --core; fi
  exit 0
fi

qt="$(bash scripts/windows/build-qt.sh | tail -1)"

# QCustomPlot from Debian's source package, fetched once.
qcp="$cache/src/qcustomplot-src"
if [ ! -f "$qcp/qcustomplot.cpp" ]; then
  rm -rf "$cache/src/qcp-fetch" && mkdir -p "$cache/src/qcp-fetch"
  (cd "$cache/src/qcp-fetch" && apt-get source -qq qcustomplot >&2)
  mv "$cache/src/qcp-fetch"/qcustomplot-*/ "$qcp"
  rm -rf "$cache/src/qcp-fetch"
fi

build=build-win
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DNIVARO_WIN_PREFIXES="$gtest;$qt" -DCMAKE_PREFIX_PATH="$qt" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DNIVARO_QCUSTOMPLOT_SOURCE_DIR="$qcp" -DNIVARO_SQLITE_SOURCE_DIR="$sqlite" >/dev/null
nice cmake --build "$build" --parallel "$(nproc)"

# The program folder: the three programs' companions beside them, as a Windows user gets it.
app="$build/app/NIVARO Downloader"
bash scripts/windows/bundle.sh "$build" "$qt" "$app"
nsis_sign=()
if [ -n "${NIVARO_SIGN_PKCS12:-}" ]; then
  bash scripts/windows/sign.sh "$app/nivaro-downloader.exe" "$app/nivaro-cli.exe"
  nsis_sign=(-DSIGN="$repo/scripts/windows/sign.sh")
fi

if [ "$package" = 1 ]; then
  mkdir -p dist
  zip_name="nivaro-downloader-$version-win64"
  rm -f "dist/$zip_name.zip"
  (cd "$build/app" && rm -rf "$zip_name" && cp -r "NIVARO Downloader" "$zip_name" &&
    zip -qr -9 "$repo/dist/$zip_name.zip" "$zip_name" && rm -rf "$zip_name")
  makensis -V2 -DVERSION="$version" -DAPPDIR="$repo/$app" -DOUTFILE="$repo/dist/$zip_name-setup.exe" \
    -DICON="$repo/src/resources/logo.ico" "${nsis_sign[@]}" packaging/windows/installer.nsi
  ls -l "dist/$zip_name.zip" "dist/$zip_name-setup.exe"
  export NIVARO_WIN_SETUP="$repo/dist/$zip_name-setup.exe"
elif [ "$quick_installer" = 1 ] && [ "$run_tests" = 1 ]; then
  # The same installer without compression (seconds instead of a minute), for the upgrade test.
  makensis -V2 -DVERSION="$version" -DAPPDIR="$repo/$app" -DOUTFILE="$repo/$build/test-setup.exe" \
    -DICON="$repo/src/resources/logo.ico" -DNO_COMPRESSION packaging/windows/installer.nsi
  export NIVARO_WIN_SETUP="$repo/$build/test-setup.exe"
fi

# (An if, not `&&`: a failing test must fail this script under set -e.)
if [ "$run_tests" = 1 ]; then bash scripts/windows/test.sh "$build" "$test_mode" "$app"; fi
