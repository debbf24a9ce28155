#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints one table: name, figure, unit, target, pass/fail.
# The same rows go to build-bench/bench.json.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
out=build-bench
NIVARO_BUILD_DIR=$out NIVARO_BUILD_TYPE=Release scripts/build.sh -DNIVARO_BENCH=ON -DNIVARO_TESTS=OFF >&2

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$out/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
# The window's saved downloads and recent list stay in the build folder.
export XDG_DATA_HOME="$PWD/$out/xdg-data" XDG_CONFIG_HOME="$PWD/$out/xdg-config"

"$out/bench/engine_bench" --benchmark_out="$out/engine.json" --benchmark_out_format=json \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true >&2
# The library's benchmarks build a 100,000-dataset library and one of 1,000,000 once (kept in
# the bench folder; the million takes minutes the first time).
NIVARO_BENCH_DIR="$PWD/$out" "$out/bench/library_bench" --benchmark_out="$out/library.json" \
  --benchmark_out_format=json --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >&2
if [ -x "$out/bench/gui_bench" ]; then
  # The Library view's row reads the library library_bench made.
  NIVARO_BENCH_DIR="$PWD/$out" "$out/bench/gui_bench" --benchmark_out="$out/gui.json" --benchmark_out_format=json \
    --benchmark_repetitions=3 --benchmark_report_aggregates_only=true >/dev/null 2>&1
else
  echo '{"benchmarks": []}' > "$out/gui.json"
fi

# Resident memory with a full download loaded and the last dataset shown, in its own process.
rss=""
if [ -x "$out/bench/gui_bench" ]; then
  rss=$("$out/bench/gui_bench" --memory-probe 2>/dev/null | sed -n 's/^rss_mb //p')
fi

# Peak resident memory of convert (CSV files and results table) on 40,000 datasets.
convert_rss=""
if [ -x "$out/src/nivaro-cli" ]; then
  convert_rss=$(scripts/convert-memory.sh --datasets 40000 "$out/src/nivaro-cli" | sed -n 's/.* peak_rss_mb \([0-9.]*\) .*/\1/p')
fi

# Start-up to the first painted window, measured inside the program, median of 5 runs.
startup=()
if [ -x "$out/src/nivaro-downloader" ]; then
  for _ in 1 2 3 4 5; do
    ms=$(NIVARO_STARTUP_PROBE=1 "$out/src/nivaro-downloader" 2>/dev/null | sed -n 's/^startup-ms //p' | tail -1)
    [ -n "$ms" ] && startup+=("$ms")
  done
fi

python3 - "$out" "${rss:-}" "${convert_rss:-}" "${startup[@]}" <<'PY'
import json, statistics, sys
out = sys.argv[1]
rss = float(sys.argv[2]) if sys.argv[2] else None
convert_rss = float(sys.argv[3]) if sys.argv[3] else None
startup = [float(x) for x in sys.argv[4:]]
rows = []
def bench(fname):
    try:
        # Names lose the "/real_time" and "/iterations:N" suffixes the options add.
        return {b["run_name"].split("/real_time")[0].split("/iterations")[0]: b
                for b in json.load(open(f"{out}/{fname}"))["benchmarks"]
                if b.get("aggregate_name") == "median"}
    except Exception:
        return {}
eng, gui, lib = bench("engine.json"), bench("gui.json"), bench("library.json")
def ms(b):
    t = b["real_time"]
    return {"ns": t / 1e6, "us": t / 1e3, "ms": t, "s": t * 1e3}[b["time_unit"]]
def add(name, value, unit, target, ok):
    rows.append({"name": name, "figure": None if value is None else round(value, 3),
                 "unit": unit, "target": target, "pass": ok})
def timed(table, key, name, limit):
    b = table.get(key)
    v = ms(b) if b else None
    add(name, v, "ms", f"< {limit} ms", v is not None and v < limit)
    return b
b = eng.get("BM_ParseDownload99")
mbs = b["bytes_per_second"] / 1e6 if b else None
add("parse 99-dataset stream (process_data)", mbs, "MB/s", ">= 100 MB/s", mbs is not None and mbs >= 100)
timed(eng, "BM_Parse20000Datasets", "parse 20,000 small datasets (a label per close)", 1000)
timed(eng, "BM_SeriesSummaryCsv/54000", "series + summary + CSV, 54,000 samples", 8)
timed(eng, "BM_Convert40000Csv", "convert 40,000 datasets to CSV on the build folder's disk", 15000)
add("convert 40,000 datasets to CSV and table, peak resident memory", convert_rss, "MB",
    "< 100 MB", convert_rss is not None and convert_rss < 100)
timed(gui, "BM_PlotChart/5400", "plot_chart offscreen, 5,400 samples", 20)
timed(gui, "BM_PlotChart/54000", "plot_chart offscreen, 54,000 samples", 120)
timed(gui, "BM_ZoomRelease/5400", "zoom release, 5,400 samples", 20)
timed(gui, "BM_DatasetCloses20000", "20,000 dataset closes in the window", 2000)
b = timed(gui, "BM_PdfAll99", "PDF of 99 datasets x 900 samples", 700)
size = b["pdf_bytes"] / 1e6 if b and "pdf_bytes" in b else None
add("PDF of 99 datasets x 900 samples, size", size, "MB", "< 8 MB", size is not None and size < 8)
for key, name in (("BM_PdfAll99OneProcess", "PDF of 99, one process (no helper)"),
                  ("BM_PdfAll99Pictures", "PDF of 99, page pictures replayed by a writer thread")):
    b = gui.get(key)
    add(name, ms(b) if b else None, "ms", "noted", b is not None)
timed(gui, "BM_PdfPage", "PDF, one page", 100)
timed(gui, "BM_OpenDownload99", "open a saved 99-dataset download, first dataset drawn", 300)
timed(lib, "BM_LibraryImport99", "library of 100,000: import a 99-dataset capture (all new)", 1000)
timed(lib, "BM_LibraryListFiltered", "library of 100,000: list one instrument, one year", 100)
timed(lib, "BM_LibraryListText", "library of 100,000: list by label text", 100)
timed(lib, "BM_LibraryTrendOneLabel", "library of 100,000: trend of one label, five years", 200)
b = timed(lib, "BM_LibraryOpenAndListAll", "library of 100,000: open and list all (the view's query: ids, first page)", 300)
size = b["bytes_per_dataset"] / 1e3 if b and "bytes_per_dataset" in b else None
add("library of 100,000: file size per dataset (61 samples)", size, "kB", "noted", size is not None)
b = lib.get("BM_LibraryListAllEntries")
add("library of 100,000: every entry with its figures (library list)", ms(b) if b else None, "ms", "noted", b is not None)
timed(lib, "BM_LibraryHistoryOneDataset", "library of 1,000,000 history rows: history of one dataset", 10)
timed(lib, "BM_LibraryVerify", "library of 100,000 datasets, 1,000,000 history rows: verify", 10000)
# A million datasets (built once into the bench folder, its import time kept beside it).
b10k, b1m = lib.get("BM_LibraryImport10k"), lib.get("BM_LibraryImportAt1M")
per10k = ms(b10k) * 1e3 / 10000 if b10k else None
per1m = ms(b1m) * 1e3 / 10000 if b1m else None
add("library: import cost per dataset into an empty library (10,000)", per10k, "us", "noted",
    per10k is not None)
add("library of 1,000,000: import cost per dataset (10,000 more)", per1m, "us", "< 120 us",
    per1m is not None and per1m < 120)
whole = b1m.get("import_1m_s") if b1m else None
add("library: import 1,000,000 datasets (files of 100)", whole, "s", "< 120 s",
    whole is not None and whole < 120)
timed(lib, "BM_Library1MText", "library of 1,000,000: list by label text", 30)
b = lib.get("BM_Library1MTextShort")
add("library of 1,000,000: ids by two characters (no index)", ms(b) if b else None, "ms", "noted",
    b is not None)
timed(lib, "BM_Library1MTrend", "library of 1,000,000: trend of one label", 50)
timed(lib, "BM_Library1MFirstPage", "library of 1,000,000: the view's ids and first page", 100)
timed(gui, "BM_LibraryViewFirstLoad", "library of 100,000: Library view opened, table filled and painted", 300)
v = statistics.median(startup) if startup else None
add("start-up to first painted window", v, "ms", "< 400 ms", v is not None and v < 400)
add("resident memory, 99 x 900 loaded, last shown", rss, "MB", "< 150 MB", rss is not None and rss < 150)
json.dump(rows, open(f"{out}/bench.json", "w"), indent=2)
w = max(len(r["name"]) for r in rows)
print(f"{'name':<{w}}  {'figure':>10}  {'unit':<5} {'target':<12} result")
for r in rows:
    fig = "n/a" if r["figure"] is None else f"{r['figure']:.2f}"
    print(f"{r['name']:<{w}}  {fig:>10}  {r['unit']:<5} {r['target']:<12} {'pass' if r['pass'] else 'FAIL'}")
PY

# The Windows build under Wine, when it has been made (scripts/windows/build.sh): informative.
if [ -f "build-win/app/NIVARO Downloader/nivaro-cli.exe" ]; then
  echo
  scripts/windows/bench.sh "$out" "build-win/app/NIVARO Downloader"
fi
