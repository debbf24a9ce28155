#!/usr/bin/env bash
# Writes the CSV, PDF and results-table outputs of every capture given, plain and with
# edits, under a fixed clock, so two builds can be compared byte for byte:
#   scripts/output-snapshot.sh BUILD_DIR OUT_DIR CAPTURE...
#   diff -r OUT_A OUT_B
set -euo pipefail
build=$1 out=$2
shift 2
cli="$build/src/nivaro-cli"
command -v faketime >/dev/null || { echo "needs faketime (apt-get install faketime)" >&2; exit 2; }
rm -rf "$out" && mkdir -p "$out"
export LC_ALL=C QT_HASH_SEED=0 QT_QPA_PLATFORM=offscreen
for capture in "$@"; do
  name=$(basename "$capture" .txt)
  for variant in plain edited; do
    dir="$out/$name/$variant"
    mkdir -p "$dir"
    edits=()
    [ "$variant" = edited ] && edits=(--label "1=Site 3; \"north\"")
    # A stopped wall clock (the monotonic clock runs on), so a slow run prints the same time.
    FAKETIME_DONT_FAKE_MONOTONIC=1 faketime -f '2024-06-01 12:00:00' "$cli" convert "$capture" --out "$dir" --csv --pdf --table \
      "${edits[@]}" >"$dir/stdout" 2>"$dir/stderr" || echo "exit $?" >>"$dir/stderr"
    for pdf in "$dir"/*.pdf; do
      [ -e "$pdf" ] && pdftotext -layout "$pdf" "$pdf.txt"
    done
  done
done
echo "snapshot in $out"
