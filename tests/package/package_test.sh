#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh, reusing the Release build) into a fresh
# folder, unpacks it, and checks what a user gets: the files, the programs running from the
# unpacked tree (and from a relocated `cmake --install`), the desktop files and lintian.
#   package_test.sh SOURCE_DIR BUILD_TREE_CLI DEB_VERSION
set -euo pipefail
src=$1 build_cli=$2 deb_version=$3
version=${deb_version%-*}

work=$(mktemp -d "${TMPDIR:-/tmp}/nivaro-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
step() { echo "== $* ($SECONDS s)"; }

step "package"
"$src/scripts/package.sh" --out "$work/dist" >"$work/package.log" 2>&1 || {
    tail -50 "$work/package.log" >&2
    exit 1
}
deb=$(tail -1 "$work/package.log")
[ "$deb" = "$work/dist/nivaro-downloader_${deb_version}_$(dpkg --print-architecture).deb" ] ||
    { echo "unexpected package path: $deb" >&2; exit 1; }
echo "$deb: $(stat -c %s "$deb") bytes"

step "control"
dpkg-deb -f "$deb" Package Version Section Maintainer Depends
[ "$(dpkg-deb -f "$deb" Package)" = nivaro-downloader ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$deb_version" ] || fail "version is not $deb_version"
[ "$(dpkg-deb -f "$deb" Section)" = science ] || fail "section"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in fonts-urw-base35 libc6 libqt6widgets6 libqt6serialport6 libqcustomplot; do
    grep -q "\b$needed" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 3 ] || fail "no long description"

step "files"
root=$work/root
dpkg-deb -x "$deb" "$root"
app=com.velmora.NivaroDownloader
expected=(
    usr/bin/nivaro-cli
    usr/bin/nivaro-downloader
    usr/bin/nivaro-sim
    usr/share/applications/$app.desktop
    usr/share/doc/nivaro-downloader/changelog.Debian.gz
    usr/share/doc/nivaro-downloader/copyright
    usr/share/icons/hicolor/scalable/apps/$app.svg
    usr/share/lintian/overrides/nivaro-downloader
    usr/share/man/man1/nivaro-cli.1.gz
    usr/share/man/man1/nivaro-downloader.1.gz
    usr/share/man/man1/nivaro-sim.1.gz
    usr/share/metainfo/$app.metainfo.xml
    usr/share/nivaro/Velmoralogo_h70.png
    usr/share/nivaro/logo.ico
)
for size in 16 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app.png")
done
unexpected=$(comm -3 <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$root" && find . ! -type d | sed 's|^\./||' | sort))
[ -z "$unexpected" ] || fail "file list differs (left: missing, right: extra):
$unexpected"
for size in 16 32 48 64 128 256; do
    file -b "$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png" |
        grep -q "PNG image data, $size x $size," || fail "icon ${size}x$size is no $size px PNG"
done
for program in nivaro-cli nivaro-downloader nivaro-sim; do
    file -b "$root/usr/bin/$program" | grep -q 'ELF.*, stripped' || fail "$program not stripped"
done

step "release notes"
changelog_version=$(zcat "$root/usr/share/doc/nivaro-downloader/changelog.Debian.gz" |
    dpkg-parsechangelog -l- -SVersion)
[ "$changelog_version" = "$deb_version" ] ||
    fail "changelog's latest entry is $changelog_version, the package $deb_version"
metainfo_version=$(grep -oE '<release version="[^"]+"' "$root/usr/share/metainfo/$app.metainfo.xml" |
    head -1 | cut -d'"' -f2)
[ "$metainfo_version" = "$version" ] ||
    fail "metainfo's latest release is $metainfo_version, the program $version"

step "nivaro-cli"
got=$("$root/usr/bin/nivaro-cli" --version)
[ "$got" = "nivaro-cli $version" ] || fail "nivaro-cli --version prints '$got'"
capture=$src/tests/data/download-4-datasets.txt
"$root/usr/bin/nivaro-cli" convert "$capture" --out "$work/csv-package" --csv >/dev/null
"$build_cli" convert "$capture" --out "$work/csv-build" --csv >/dev/null
ls "$work"/csv-package/*.csv >/dev/null 2>&1 || fail "the packaged nivaro-cli wrote no CSV file"
diff -r "$work/csv-build" "$work/csv-package" >&2 ||
    fail "CSV files of the packaged and the build tree's nivaro-cli differ"

# Runs a window program offscreen to its first paint, from a folder holding no resources.
probe_window() {
    local program=$1 label=$2 out
    mkdir -p "$work/xdg-runtime" "$work/elsewhere"
    chmod 0700 "$work/xdg-runtime"
    out=$(cd "$work/elsewhere" && env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen \
        XDG_RUNTIME_DIR="$work/xdg-runtime" NIVARO_STARTUP_PROBE=1 \
        timeout 60 "$program" </dev/null 2>"$work/window.err") ||
        { fail "$label: window program failed: $(cat "$work/window.err")"; return; }
    grep -E '^startup-ms [0-9]+$' <<<"$out" || fail "$label: no first paint: $out"
    ! grep -q 'logo.ico not found' <<<"$out" || fail "$label: the icon was not found"
}

step "window (unpacked package)"
got=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/nivaro-downloader" --version)
[ "$got" = "nivaro-downloader $version" ] || fail "nivaro-downloader --version prints '$got'"
probe_window "$root/usr/bin/nivaro-downloader" "unpacked package"

step "window (cmake --install --prefix)"
cmake --install "$(realpath -m "$src/${NIVARO_RELEASE_DIR:-build-release}")" \
    --prefix "$work/prefix" >/dev/null
probe_window "$work/prefix/bin/nivaro-downloader" "relocated install"

step "desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/$app.desktop" || fail "desktop-file-validate"

step "appstreamcli validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" ||
    fail "appstreamcli validate"

step "lintian"
lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.txt" 2>&1 || lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt" || true
[ "$lintian_status" -eq 0 ] && ! grep -qE '^(E|W): ' "$work/lintian.txt" ||
    fail "lintian reports errors or warnings"

step "done"
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "package checks passed"
