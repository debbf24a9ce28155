#!/usr/bin/env bash
# Builds the programs as a Release and makes the Debian package with CPack.
#   scripts/package.sh [--out DIR]
# The .deb goes into DIR (default dist/), replacing older nivaro-downloader .debs there, and
# its path is the last line printed. The Release build lives in build-release/ (or
# $NIVARO_RELEASE_DIR) and is reused when it is there.
set -euo pipefail

out=dist
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --out=*) out=${1#--out=}; shift ;;
    *) echo "usage: scripts/package.sh [--out DIR]" >&2; exit 2 ;;
  esac
done
out=$(realpath -m "$out")
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build_dir=$(realpath -m "${NIVARO_RELEASE_DIR:-build-release}")
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  # Built as Debian builds its packages: dpkg-buildflags' optimisation (-O2, not CMake's
  # -O3) and hardening (stack protector, fortified functions, read-only relocations,
  # immediate binding). The package strips the programs, so no debug information is built.
  export DEB_BUILD_MAINT_OPTIONS=hardening=+all DEB_CFLAGS_MAINT_STRIP=-g DEB_CXXFLAGS_MAINT_STRIP=-g
  CFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
  CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  LDFLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DNIVARO_TESTS=OFF \
      -DCMAKE_C_FLAGS_RELEASE=-DNDEBUG -DCMAKE_CXX_FLAGS_RELEASE=-DNDEBUG
fi
cmake --build "$build_dir" --parallel "$(nproc)"

staging="$build_dir/deb"
rm -rf "$staging"
(cd "$build_dir" && cpack -G DEB -B "$staging" >&2)
debs=("$staging"/nivaro-downloader_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "cpack made no single nivaro-downloader .deb in $staging" >&2
  exit 1
fi

mkdir -p "$out"
rm -f "$out"/nivaro-downloader_*.deb
cp "${debs[0]}" "$out/"
echo "$out/$(basename "${debs[0]}")"
