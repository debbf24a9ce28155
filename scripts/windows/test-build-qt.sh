#!/usr/bin/env bash
# Checks how scripts/windows/build-qt.sh finds Qt without building it: the cache first, else the
# archive only when its checksum matches, unpacked whole or not at all; exit 3 when neither is
# there; --pack writes a restorable archive with its manifest, the same bytes each time, and
# never replaces a file. Small made-up Qt folders stand in for the real one (a second or two).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build_qt="$repo/scripts/windows/build-qt.sh"
name=qt-6.4.2-mingw64
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# build_qt CACHE ARCHIVE SHA256 ARGS...: sets status and out (the last line printed).
build_qt() {
  local cache="$1" archive="$2" sha="$3"
  shift 3
  status=0
  out=$(NIVARO_WIN_CACHE="$cache" NIVARO_WIN_QT_ARCHIVE="$archive" NIVARO_WIN_QT_SHA256="$sha" \
    bash "$build_qt" "$@" 2>>"$tmp/log" | tail -1) || status=$?
}
expect() { # CASE WANTED_STATUS
  [ "$status" = "$2" ] || fail "$1: exit $status, expected $2 ($(tail -1 "$tmp/log"))"
}
# A made-up installed Qt in DIR/qt-6.4.2-mingw64 (complete unless told).
fake_qt() { # DIR CONTENT [incomplete]
  mkdir -p "$1/$name/bin"
  echo "$2" >"$1/$name/bin/Qt6Core.dll"
  [ "${3:-}" = incomplete ] || touch "$1/$name/.complete"
}
sha() { sha256sum "$1" | cut -d' ' -f1; }

fake_qt "$tmp/made" "from the archive"
tar -C "$tmp/made" -cJf "$tmp/archive.tar.xz" "$name"
fake_qt "$tmp/made-incomplete" "half" incomplete
tar -C "$tmp/made-incomplete" -cJf "$tmp/incomplete.tar.xz" "$name"
good=$(sha "$tmp/archive.tar.xz")
wrong=$(echo other | sha256sum | cut -d' ' -f1)

echo "== finding Qt: cache, archive, neither"
build_qt "$tmp/c1" "$tmp/missing.tar.xz" "$good" --no-build
expect "neither cache nor archive" 3
[ -e "$tmp/c1/$name" ] && fail "neither cache nor archive: something was made in the cache"

build_qt "$tmp/c2" "$tmp/archive.tar.xz" "$wrong" --no-build
expect "a checksum mismatch" 1
[ -n "$(ls -A "$tmp/c2" 2>/dev/null)" ] && fail "a checksum mismatch left $(ls -A "$tmp/c2")"
grep -q "REFUSED $tmp/archive.tar.xz" "$tmp/log" || fail "a checksum mismatch was not said"

build_qt "$tmp/c3" "$tmp/incomplete.tar.xz" "$(sha "$tmp/incomplete.tar.xz")" --no-build
expect "an archive without .complete" 1
[ -n "$(ls -A "$tmp/c3" 2>/dev/null)" ] && fail "an archive without .complete left $(ls -A "$tmp/c3")"

build_qt "$tmp/c4" "$tmp/archive.tar.xz" "$good" --no-build
expect "a restore" 0
[ "$out" = "$tmp/c4/$name" ] || fail "a restore printed '$out', not the prefix"
diff -r "$tmp/made/$name" "$tmp/c4/$name" >/dev/null || fail "the restored folder differs from the archive's"
[ "$(ls -A "$tmp/c4")" = "$name" ] || fail "a restore left $(ls -A "$tmp/c4")"

# The cache wins over the archive, whatever the archive is.
fake_qt "$tmp/c5" "from the cache"
build_qt "$tmp/c5" "$tmp/archive.tar.xz" "$wrong" --no-build
expect "a cached Qt" 0
grep -q "from the cache" "$tmp/c5/$name/bin/Qt6Core.dll" || fail "a cached Qt was replaced"

# A folder an interrupted build left (no .complete) is replaced by the restore.
fake_qt "$tmp/c6" "interrupted" incomplete
build_qt "$tmp/c6" "$tmp/archive.tar.xz" "$good" --no-build
expect "a restore over an interrupted build" 0
grep -q "from the archive" "$tmp/c6/$name/bin/Qt6Core.dll" || fail "an interrupted build was not restored over"

echo "== --pack"
# An archive is made from the source, never by restoring another archive.
build_qt "$tmp/p0" "$tmp/archive.tar.xz" "$good" --no-build --pack "$tmp/from-archive.tar.xz"
expect "--pack without a cache" 3
[ -e "$tmp/p0/$name" ] && fail "--pack restored the archive"

# A Qt built here by an earlier build-qt.sh: no manifest, but its build folder and source.
fake_qt "$tmp/p1" "built here"
mkdir -p "$tmp/p1/build-qtbase" "$tmp/p1/src/qt6-base-src/debian"
touch "$tmp/p1/build-qtbase/CMakeCache.txt"
touch -d 2024-01-01 "$tmp/p1/$name/bin/Qt6Core.dll"
cat >"$tmp/p1/src/qt6-base-src/debian/changelog" <<'EOF'
qt6-base (6.4.2+dfsg-10) unstable; urgency=medium

  * A made-up entry.

 -- Nobody <nobody@example.org>  Sun, 01 Jan 2023 00:00:00 +0000
EOF
build_qt "$tmp/p1" "$tmp/archive.tar.xz" "$good" --no-build --pack "$tmp/packed.tar.xz"
expect "--pack" 0
manifest="$tmp/p1/$name/nivaro-qt-manifest.txt"
grep -q "^source: Debian source package qt6-base 6.4.2+dfsg-10$" "$manifest" ||
  fail "the manifest lacks the source version"
grep -qF "+#if QT_CONFIG(dynamicgl) && QT_CONFIG(opengl)" "$manifest" || fail "the manifest lacks the patch"
build_qt "$tmp/p2" "$tmp/packed.tar.xz" "$(sha "$tmp/packed.tar.xz")" --no-build
expect "a restore of a packed archive" 0
diff -r "$tmp/p1/$name" "$tmp/p2/$name" >/dev/null || fail "the packed archive restores another folder"
[ -e "$tmp/packed.tar.xz.partial" ] && fail "--pack left its partial file"

# The restored copy, its files made in the archive's order and one of another date (as a build
# again gives), packs to the same bytes.
touch -d 2025-06-01 "$tmp/p2/$name/bin/Qt6Core.dll"
build_qt "$tmp/p2" "$tmp/missing.tar.xz" "$good" --no-build --pack "$tmp/packed-again.tar.xz"
cmp -s "$tmp/packed.tar.xz" "$tmp/packed-again.tar.xz" || fail "--pack of the same folder gave other bytes"

echo "keep" >"$tmp/existing.tar.xz"
build_qt "$tmp/p1" "$tmp/missing.tar.xz" "$good" --no-build --pack "$tmp/existing.tar.xz"
expect "--pack onto an existing file" 2
[ "$(cat "$tmp/existing.tar.xz")" = keep ] || fail "--pack replaced an existing file"

# Restored from an archive without a manifest: what it was built from is not known here.
build_qt "$tmp/c4" "$tmp/missing.tar.xz" "$good" --no-build --pack "$tmp/repacked.tar.xz"
expect "--pack of a restored Qt without a manifest" 1
[ -e "$tmp/repacked.tar.xz" ] && fail "--pack wrote an archive without a manifest"

if [ "$failures" -gt 0 ]; then
  echo "build-qt.sh checks: $failures failed (log: build-qt.sh's messages above)" >&2
  cat "$tmp/log" >&2
  exit 1
fi
echo "build-qt.sh checks: all passed"
