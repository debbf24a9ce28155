#!/usr/bin/env bash
# Informative Windows figures under Wine beside the Linux build's (Wine adds its own overhead):
# start-up to the first painted window, and a 99 x 900 PDF report by nivaro-cli, median of 3.
#   scripts/windows/bench.sh LINUX_BUILD_DIR WINDOWS_APP_DIR
# Needs the Linux programs (nivaro-sim, nivaro-cli, nivaro-downloader) and the bundled Windows
# program folder (scripts/windows/build.sh).
set -euo pipefail
linux="$(cd "$1" && pwd)/src"
app="$(cd "$2" && pwd)"
wine=/usr/lib/wine/wine64
work="$(mktemp -d)"
trap 'kill "${sim:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEPREFIX="$(cd "$1" && pwd)/wineprefix-bench" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEQT_QPA_PLATFORM=offscreen QT_QPA_PLATFORM=offscreen
export WINEQT_QPA_FONTDIR="Z:\\usr\\share\\fonts\\opentype\\urw-base35"
[ -f "$WINEPREFIX/system.reg" ] || "$wine" wineboot -i >/dev/null 2>&1 || true
zpath() { echo "Z:${1//\//\\}"; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "n/a")}'; }
now_ms() { date +%s%3N; }

# The 99 x 900 download, received once from the simulator by the Linux CLI.
"$linux/nivaro-sim" --datasets 99 --samples 900 --seed 3 --fast >"$work/sim.out" 2>/dev/null &
sim=$!
for _ in $(seq 50); do [ -s "$work/sim.out" ] && break; sleep 0.1; done
"$linux/nivaro-cli" download --port "$(head -1 "$work/sim.out")" --out "$work/csv" --csv \
  --capture "$work/download-99x900.txt" --idle-exit 2 >/dev/null 2>&1
kill "$sim" 2>/dev/null || true

pdf_ms() {  # windows|linux
  local t0 t1 out="$work/pdf-$1-$RANDOM"
  mkdir -p "$out"
  t0=$(now_ms)
  if [ "$1" = windows ]; then
    timeout 300 "$wine" "$app/nivaro-cli.exe" convert "$(zpath "$work/download-99x900.txt")" \
      --out "$(zpath "$out")" --pdf >/dev/null 2>&1
  else
    "$linux/nivaro-cli" convert "$work/download-99x900.txt" --out "$out" --pdf >/dev/null 2>&1
  fi
  t1=$(now_ms)
  echo $((t1 - t0))
}
startup_ms() {  # windows|linux
  if [ "$1" = windows ]; then
    NIVARO_STARTUP_PROBE=1 timeout 120 "$wine" "$app/nivaro-downloader.exe" 2>/dev/null |
      tr -d '\r' | sed -n 's/^startup-ms //p' | tail -1
  else
    NIVARO_STARTUP_PROBE=1 "$linux/nivaro-downloader" 2>/dev/null | sed -n 's/^startup-ms //p' | tail -1
  fi
}
printf '%-52s %10s %10s\n' "under Wine, beside Linux (informative)" "Linux ms" "Wine ms"
for what in startup pdf; do
  lin=() win=()
  for _ in 1 2 3; do
    lin+=("$(${what}_ms linux)")
    win+=("$(${what}_ms windows)")
  done
  label="start-up to first painted window"
  [ "$what" = pdf ] && label="nivaro-cli convert --pdf, 99 x 900 (whole process)"
  printf '%-52s %10s %10s\n' "$label" "$(median "${lin[@]}")" "$(median "${win[@]}")"
done
