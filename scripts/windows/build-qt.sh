#!/usr/bin/env bash
# Qt 6.4.2 (qtbase) for Windows (MinGW-w64) in a cache outside the repository, made once. Taken
# from the cache when it is there; else restored from the archive when its checksum matches; else
# cross-built from Debian's source package (about an hour on two cores).
#   scripts/windows/build-qt.sh              prints the install prefix on the last line
#   scripts/windows/build-qt.sh --no-build   the cache or the archive only: exit 3 when neither
#                                            is there (what CI runs)
#   scripts/windows/build-qt.sh --pack FILE  the cache or a build from the source (not the archive),
#                                            then writes FILE: a tar.xz of the install folder with
#                                            a manifest of the source version and the patch
# NIVARO_WIN_CACHE: the cache (default ~/.cache/nivaro-downloader).
# NIVARO_WIN_QT_ARCHIVE: the archive (default ../shared/toolchains/qt-6.4.2-mingw64.tar.xz beside
# the checkout); NIVARO_WIN_QT_SHA256: its sha256, when it is another archive than the one below.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
name=qt-6.4.2-mingw64
cache="${NIVARO_WIN_CACHE:-$HOME/.cache/nivaro-downloader}"
prefix="$cache/$name"
archive="${NIVARO_WIN_QT_ARCHIVE:-$repo/../shared/toolchains/$name.tar.xz}"
# The archive made from Debian's qt6-base 6.4.2+dfsg-10 with the patch beside this script.
archive_sha256="${NIVARO_WIN_QT_SHA256:-351f82db5771b780e9bbf8ba5490aaff17db693742977df066b0d23c4e05fcd1}"
patch_file="$repo/scripts/windows/qtbase-opengl-off.patch"
manifest="$prefix/nivaro-qt-manifest.txt"
src="$cache/src/qt6-base-src"
build_dir="$cache/build-qtbase"
off=(opengl vulkan dbus sql network xml concurrent zstd tabletevent)
system=(zlib pcre2 freetype harfbuzz png jpeg)

build=1 pack=""
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build=0 ;;
    --pack)
      [ $# -ge 2 ] || { echo "--pack needs a file name" >&2; exit 2; }
      pack="$2"
      shift
      ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift
done
if [ -n "$pack" ] && [ -e "$pack" ]; then
  echo "$pack exists: not replaced (remove it or name another file)" >&2
  exit 2
fi

# Unpacks the archive into a folder of its own and moves it into place only when it is whole,
# so an interrupted restore (or two at once) never leaves a cache that looks complete.
restore() {
  echo "Qt: restoring $prefix from $archive" >&2
  local actual
  actual=$(sha256sum "$archive" | cut -d' ' -f1)
  if [ "$actual" != "$archive_sha256" ]; then
    echo "Qt: REFUSED $archive: its sha256 is $actual, not $archive_sha256; nothing restored" >&2
    exit 1
  fi
  mkdir -p "$cache"
  unpack=$(mktemp -d "$cache/.qt-restore.XXXXXX")
  trap 'rm -rf "$unpack"' EXIT
  tar -xJf "$archive" -C "$unpack" --no-same-owner
  if [ ! -f "$unpack/$name/.complete" ]; then
    echo "Qt: $archive holds no complete $name/: nothing restored" >&2
    exit 1
  fi
  [ -f "$prefix/.complete" ] && return 0 # restored meanwhile by another run
  # Left by an interrupted build: made again by this restore.
  rm -rf "$prefix"
  mv -T "$unpack/$name" "$prefix"
  echo "Qt: restored $prefix" >&2
}

# What the installed Qt was made from, packed with it: written when it is built here. A cache
# built by an earlier version of this script gets it from its build folder and source.
write_manifest() {
  if [ ! -f "$build_dir/CMakeCache.txt" ] || [ ! -f "$src/debian/changelog" ]; then
    echo "Qt: no record of what $prefix was built from (restored from an archive without one," \
      "or $build_dir or $src is gone): remove $prefix and run scripts/windows/build-qt.sh again" >&2
    exit 1
  fi
  {
    echo "Qt 6.4.2 (qtbase) for Windows x86-64, cross-built by scripts/windows/build-qt.sh"
    echo "source: Debian source package qt6-base $(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)"
    echo "compiler: $({ x86_64-w64-mingw32-g++-posix --version 2>/dev/null || echo unknown; } | head -1)"
    echo "prefix: $prefix"
    echo "features off: ${off[*]}; bundled instead of system: ${system[*]}"
    echo "patch ($(basename "$patch_file")):"
    cat "$patch_file"
  } >"$manifest.tmp"
  mv "$manifest.tmp" "$manifest"
}

# An archive is made from the source, never from another archive.
if [ ! -f "$prefix/.complete" ] && [ -f "$archive" ] && [ -z "$pack" ]; then
  restore
fi
if [ ! -f "$prefix/.complete" ] && [ "$build" = 0 ]; then
  echo "Qt: neither $prefix nor $archive is there" >&2
  exit 3
fi

if [ ! -f "$prefix/.complete" ]; then
  bash "$repo/scripts/windows/install-deps.sh"
  mkdir -p "$cache/src"
  cd "$cache/src"
  if [ ! -d "$src" ]; then
    rm -rf qtbase-fetch && mkdir qtbase-fetch && cd qtbase-fetch
    apt-get source -qq qt6-base >&2
    dir=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -1)
    mv "$dir" "$src"
    cd .. && rm -rf qtbase-fetch
  fi
  # Applied once: a source folder that already has it is left as it is.
  if ! patch -d "$src" -p1 -R -s -f --dry-run <"$patch_file" >/dev/null; then
    patch -d "$src" -p1 -s -f <"$patch_file" >&2
  fi

  mkdir -p "$build_dir"
  args=()
  for f in "${off[@]}"; do args+=("-DFEATURE_$f=OFF"); done
  for f in "${system[@]}"; do args+=("-DFEATURE_system_$f=OFF"); done
  nice cmake -S "$src" -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/mingw-w64-x86_64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DFEATURE_pkg_config=OFF \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF "${args[@]}" >&2
  nice cmake --build "$build_dir" --parallel "$(nproc)" >&2
  cmake --install "$build_dir" >&2
  write_manifest
  touch "$prefix/.complete"
fi

if [ -n "$pack" ]; then
  [ -f "$manifest" ] || write_manifest
  # Sorted, owned by root and dated by the install: the same folder gives the same bytes.
  partial="$pack.partial"
  tar -C "$cache" --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$(stat -c %Y "$prefix/.complete")" -cf - "$name" | xz -9 >"$partial"
  ln "$partial" "$pack" # never replaces a file that appeared meanwhile
  rm "$partial"
  echo "Qt: packed $pack, sha256 $(sha256sum "$pack" | cut -d' ' -f1)" >&2
fi
echo "$prefix"
