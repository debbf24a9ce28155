#!/usr/bin/env bash
# The Windows tests, under Wine in a private prefix, against the Linux build in build/:
#   scripts/windows/test.sh BUILD_DIR --core        core tests, CSV and results-table bytes of
#                                                   every capture, a real serial download on COM5
#   scripts/windows/test.sh BUILD_DIR --app APP_DIR the same with the bundled nivaro-cli.exe
#                                                   (also PDF text), the window offscreen and
#                                                   the installer (NIVARO_WIN_SETUP): over
#                                                   version N-1, keeping the user's data
#   scripts/windows/test.sh BUILD_DIR --cli APP_DIR the same as --app (CI)
# Every mode signs a copy of a program with a throw-away certificate (test-sign.sh).
# Compares against the Linux build in build/: its nivaro-cli and nivaro-sim are brought up to date
# first (in a fresh clone, scripts/build.sh builds it all).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
mode="$2"
app="${3:-}"
[ -n "$app" ] && app="$(cd "$app" && pwd)"
linux="$repo/build/src"
wine=/usr/lib/wine/wine64
work="$build/wine-tests"
rm -rf "$work" && mkdir -p "$work"

echo "== the Linux build to compare against ($linux)"
if [ -f "$repo/build/CMakeCache.txt" ]; then
  nice cmake --build "$repo/build" --target nivaro-cli nivaro-sim
else # a fresh clone
  bash "$repo/scripts/install-deps.sh"
  (cd "$repo" && NIVARO_BUILD_DIR=build nice bash scripts/build.sh)
fi

# A prefix of our own; Wine's own chatter goes to a log.
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  "$wine" wineboot -i >"$work/wineboot.log" 2>&1 || true
fi
zpath() { echo "Z:${1//\//\\}"; }
# Every Windows program gets at most 2 minutes: a hang fails the test instead of CI.
run() { timeout 120 "$wine" "$@"; }
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if [ "$mode" = --core ]; then
  cli="$build/tests/cli_without_pdf.exe"
  outputs=(--csv --table)
else
  cli="$app/nivaro-cli.exe"
  outputs=(--csv --table --pdf)
  export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
  export WINEQT_QPA_FONTDIR="$(zpath /usr/share/fonts/opentype/urw-base35)"
fi

echo "== core tests (core_tests.exe)"
if [ -f "$build/tests/core_tests.exe" ]; then
  # Every test's start is logged, so a hang shows which test it was.
  status=0
  run "$build/tests/core_tests.exe" >"$work/core_tests.log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    { grep -a -A15 ': Failure' "$work/core_tests.log" | head -40 || true; tail -5 "$work/core_tests.log"; } >&2
    [ "$status" -eq 124 ] && fail "core tests: still running after 2 minutes" || fail "core tests (exit $status)"
  fi
  tail -2 "$work/core_tests.log"
fi

# A PDF's text as a sorted list of its words, without the time it was made. Windows' font engine
# places glyphs a fraction of a point differently, which can change the order pdftotext reads
# neighbouring texts in; the words themselves must be the same.
pdf_words() {
  pdftotext "$1" - | grep -v '^Generated at ' | tr -s ' \n\f' '\n' | sort
}

# Same bytes as the Linux build: CSV and results table (and the PDF's text).
compare_outputs() {  # LINUX_DIR WINDOWS_DIR
  local f
  for f in "$1"/*; do
    case "$f" in
      *.pdf)
        [ "$mode" = --core ] && continue
        pdf_words "$f" >"$f.words" && pdf_words "$2/$(basename "$f")" >"$2/$(basename "$f").words" &&
          cmp -s "$f.words" "$2/$(basename "$f").words" || fail "PDF text differs: $(basename "$f")" ;;
      *.words) ;;
      *.txt) ;;
      *) cmp -s "$f" "$2/$(basename "$f")" || fail "differs from Linux: $2/$(basename "$f")" ;;
    esac
  done
}

echo "== convert: same files as the Linux build"
captures=("$repo"/tests/data/*.txt)
# NIVARO_WIN_EXTRA_CAPTURES: more captures to compare (a folder of .txt files), when given.
[ -n "${NIVARO_WIN_EXTRA_CAPTURES:-}" ] && captures+=("$NIVARO_WIN_EXTRA_CAPTURES"/*.txt)
for capture in "${captures[@]}"; do
  name=$(basename "$capture" .txt)
  lin="$work/convert/$name/linux" win="$work/convert/$name/windows"
  mkdir -p "$lin" "$win"
  QT_QPA_PLATFORM=offscreen "$linux/nivaro-cli" convert "$capture" --out "$lin" "${outputs[@]}" >/dev/null 2>&1 || true
  run "$cli" convert "$(zpath "$capture")" --out "$(zpath "$win")" "${outputs[@]}" >"$win.stdout" 2>"$win.stderr" || true
  [ "$(ls "$lin" | wc -l)" -gt 0 ] || fail "Linux convert of $name wrote nothing"
  compare_outputs "$lin" "$win"
  echo "   $name: $(ls "$win" | grep -vc '\.\(txt\|words\)$') files compared"
done

echo "== a path longer than 260 characters"
long="$work/long"
for part in a b c d e; do long+="/$(printf "$part%.0s" $(seq 60))"; done
mkdir -p "$long"
run "$cli" convert "$(zpath "$repo/tests/data/download-4-datasets.txt")" --out "$(zpath "$long/out")" \
  "${outputs[@]}" >"$work/long.stdout" 2>"$work/long.stderr" ||
  fail "convert into a ${#long}-character path: $(tail -2 "$work/long.stderr")"
compare_outputs "$work/convert/download-4-datasets/linux" "$long/out"
echo "   $(ls "$long/out" | grep -vc '\.words$') files written under a ${#long}-character folder"

echo "== serial: nivaro-sim on a pseudo-terminal as COM5"
serial="$work/serial"
mkdir -p "$serial"
"$linux/nivaro-sim" --capture "$repo/tests/data/download-4-datasets.txt" --fast \
  >"$serial/sim.out" 2>"$serial/sim.err" &
sim=$!
for _ in $(seq 50); do [ -s "$serial/sim.out" ] && break; sleep 0.1; done
device=$(head -1 "$serial/sim.out")
if [ -z "$device" ]; then
  echo "FAIL: nivaro-sim gave no pseudo-terminal: $(cat "$serial/sim.err")" >&2
  exit 1
fi
ln -sfn "$device" "$WINEPREFIX/dosdevices/com5"
# A second opener meanwhile is refused as "in use".
( sleep 2; timeout 20 "$wine" "$cli" download --port COM5 --out "$(zpath "$serial/second")" --csv --idle-exit 1 \
    >"$serial/second.stdout" 2>"$serial/second.stderr" || true ) &
second=$!
run "$cli" download --port COM5 --out "$(zpath "$serial/out")" "${outputs[@]}" \
  --capture "$(zpath "$serial/capture.txt")" --idle-exit 3 >"$serial/stdout" 2>"$serial/stderr" ||
  fail "download on COM5 (exit $?): $(tail -3 "$serial/stderr")"
wait "$second" || true
kill "$sim" 2>/dev/null || true
wait "$sim" 2>/dev/null || true
cmp -s "$serial/capture.txt" "$repo/tests/data/download-4-datasets.txt" ||
  fail "the capture of COM5 differs from the bytes sent"
mkdir -p "$serial/convert"
run "$cli" convert "$(zpath "$serial/capture.txt")" --out "$(zpath "$serial/convert")" "${outputs[@]}" \
  >/dev/null 2>&1 || fail "convert of the COM5 capture"
compare_outputs "$serial/convert" "$serial/out"
echo "   download: $(ls "$serial/out" | grep -vc '\.\(txt\|words\)$') files, the same as convert of its capture"
grep -q "in use by another program" "$serial/second.stderr" ||
  fail "a second opener of COM5 was not refused as in use: $(cat "$serial/second.stderr")"

if [ "$mode" != --core ]; then
  echo "== window: offscreen, the sample download drawn, no heap misuse"
  shot="$build/screenshots"
  mkdir -p "$shot"
  rm -f "$shot/window-wine.png"
  # Wine's heap check names every free of a stale or foreign pointer: such a fault shows in
  # every run, where the crash it can cause comes in only some.
  WINEDEBUG=warn+heap NIVARO_SCREENSHOT="$(zpath "$shot/window-wine.png")" \
    timeout 120 "$wine" "$app/nivaro-downloader.exe" "$(zpath "$repo/tests/data/download-4-datasets.txt")" \
    >"$work/window.stdout" 2>"$work/window.stderr" || fail "the window did not start and draw"
  [ -s "$shot/window-wine.png" ] && echo "   screenshot: $shot/window-wine.png" || fail "no screenshot"
  if grep -q "Unhandled page fault\|Unhandled exception" "$work/window.stderr"; then
    fail "the window crashed: $(grep -m1 Unhandled "$work/window.stderr")"
  fi
  if grep -q ":warn:heap:" "$work/window.stderr"; then
    fail "the window misused the heap: $(grep -m1 ':warn:heap:' "$work/window.stderr")"
  fi
fi

echo "== signing (scripts/windows/sign.sh with a throw-away certificate)"
bash "$repo/scripts/windows/test-sign.sh" "$cli" || fail "signing"

if [ "$mode" != --core ] && [ -n "${NIVARO_WIN_SETUP:-}" ]; then
  echo "== installer: version N-1, the user's data, N silently over it, uninstall: the data stays"
  setup="$work/setup" failures_before=$failures
  mkdir -p "$setup"
  user_dir="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Local"
  installed="$user_dir/Programs/NIVARO Downloader" data="$user_dir/NIVARO Downloader"
  settings_key='HKCU\Software\Velmora\NIVARO Downloader'
  uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\NIVARO Downloader'
  reg() { timeout 60 "$wine" reg "$@" 2>/dev/null | tr -d '\r'; }
  rm -rf "$installed" "$data"
  reg delete "$settings_key" /f >/dev/null || true
  reg delete "$uninstall_key" /f >/dev/null || true
  version=$(sed -n 's/^project(nivaro_downloader VERSION \([0-9.]*\).*/\1/p' "$repo/CMakeLists.txt")
  previous="${version%.*}.$((${version##*.} - 1))"
  [ "${version##*.}" = 0 ] && previous="$((${version%%.*} - 1)).99"
  # N-1's installer: the script as it was before the uninstaller kept the settings (it also kept
  # its folder among them), else this one; with a lower version number.
  if ! git -C "$repo" show 2efec1e:packaging/windows/installer.nsi >"$setup/previous.nsi" 2>/dev/null; then
    cp "$repo/packaging/windows/installer.nsi" "$setup/previous.nsi"
  fi
  makensis -V2 -X"SetCompress off" -DVERSION="$previous" -DAPPDIR="$app" \
    -DOUTFILE="$setup/previous-setup.exe" -DICON="$repo/src/resources/logo.ico" "$setup/previous.nsi" ||
    fail "version $previous's installer could not be made"
  run "$setup/previous-setup.exe" /S >"$work/setup.log" 2>&1 || fail "version $previous's installer failed"
  # The user's data: a library, a saved download and a setting of the window.
  sample="$repo/tests/data/download-4-datasets.txt"
  run "$installed/nivaro-cli.exe" library import "$(zpath "$sample")" >>"$work/setup.log" 2>&1 ||
    fail "library import with version $previous"
  mkdir -p "$data/downloads"
  cp "$sample" "$data/downloads/2026-01-05_10-00-00_COM5.txt"
  reg add "$settings_key\\export" /v last_folder /d 'C:\lab\exports' /f >/dev/null ||
    fail "the setting could not be added"
  # (|| true: a failing program is a failed comparison here, not the end of the tests.)
  library_list() { run "$1" library list --format csv 2>&1 | tr -d '\r' || true; }
  library_list "$installed/nivaro-cli.exe" >"$setup/library-before.csv"
  [ "$(wc -l <"$setup/library-before.csv")" -gt 1 ] || fail "no library to keep: $(cat "$setup/library-before.csv")"
  user_data_kept() {  # WHEN CLI
    library_list "$2" >"$setup/library-$1.csv"
    cmp -s "$setup/library-before.csv" "$setup/library-$1.csv" || fail "$1: the library changed"
    cmp -s "$sample" "$data/downloads/2026-01-05_10-00-00_COM5.txt" || fail "$1: the saved download is gone"
    reg query "$settings_key\\export" /v last_folder | grep -qF 'C:\lab\exports' || fail "$1: the settings are gone"
  }

  run "$NIVARO_WIN_SETUP" /S >>"$work/setup.log" 2>&1 || fail "the installer failed over version $previous"
  reg query "$uninstall_key" /v DisplayVersion | grep -q "REG_SZ *$version$" ||
    fail "version $version is not the one installed: $(reg query "$uninstall_key" /v DisplayVersion)"
  reg query "$settings_key" /v InstallDir | grep -q InstallDir &&
    fail "the installer's folder is still kept among the settings"
  run "$installed/nivaro-cli.exe" --version >"$setup/version.txt" 2>&1 && grep -q "^nivaro-cli " "$setup/version.txt" ||
    fail "the installed nivaro-cli does not run"
  user_data_kept "after the upgrade" "$installed/nivaro-cli.exe"

  # The uninstaller runs a copy of itself from the temporary folder and returns at once: wait
  # until every program of the prefix has ended.
  run "$installed/Uninstall.exe" /S >>"$work/setup.log" 2>&1 || true
  timeout 120 /usr/lib/wine/wineserver -w || true
  [ -e "$installed/nivaro-cli.exe" ] && fail "the uninstaller left the programs"
  reg query "$uninstall_key" | grep -q DisplayVersion && fail "the uninstaller left its entry"
  user_data_kept "after uninstalling" "$cli"
  [ "$failures" = "$failures_before" ] &&
    echo "   $previous, then $version over it, then uninstalled: library, saved download and settings kept"
fi

if [ "$failures" -gt 0 ]; then
  echo "Windows tests: $failures failed (logs in $work)" >&2
  exit 1
fi
echo "Windows tests: all passed"
