#!/usr/bin/env bash
# Peak resident memory and time of `nivaro-cli convert --csv --table` on a big capture made by
# repeating tests/data/download-4-datasets.txt, for one or more builds, runs alternated so that
# two builds are measured under the same load:
#   scripts/convert-memory.sh [--datasets N | --bytes N] [--runs R] CLI...
# Prints one line per run: "CLI peak_rss_mb N wall_s N". Default 40,000 datasets, 1 run.
set -euo pipefail
cd "$(dirname "$0")/.."
datasets=40000 bytes="" runs=1
while [ $# -gt 0 ]; do
  case $1 in
    --datasets) datasets=$2; shift 2 ;;
    --bytes) bytes=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--datasets N | --bytes N] [--runs R] CLI..." >&2; exit 2; }
work=$(mktemp -d "${TMPDIR:-/tmp}/convert-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
python3 - "$work" "$datasets" "$bytes" "$runs" "$@" <<'PY'
import os, resource, subprocess, sys, time
work, datasets, limit, runs, clis = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), sys.argv[5:]
sample = open("tests/data/download-4-datasets.txt", "rb").read()
if not sample.endswith(b"\n"):
    sample += b"\n"
# The sample holds 4 datasets; a byte limit takes as many whole copies as fit.
copies = int(limit) // len(sample) if limit else datasets // 4
capture = os.path.join(work, "capture.txt")
with open(capture, "wb") as f:
    for _ in range(copies):
        f.write(sample)
print(f"capture {copies * 4} datasets, {os.path.getsize(capture)} bytes", flush=True)
for _ in range(runs):
    for cli in clis:
        out = os.path.join(work, "out")
        subprocess.run(["rm", "-rf", out], check=True)
        # Each run in its own child of a fresh interpreter, so RUSAGE_CHILDREN is this run's alone.
        code = ("import resource,subprocess,sys,time;t=time.monotonic();"
                "r=subprocess.run(sys.argv[1:],stdout=subprocess.DEVNULL,stderr=subprocess.DEVNULL);"
                "print(r.returncode,resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss,time.monotonic()-t)")
        res = subprocess.run([sys.executable, "-c", code, cli, "convert", capture, "--out", out,
                              "--csv", "--table"], capture_output=True, text=True, check=True)
        rc, rss_kb, wall = res.stdout.split()
        if rc != "0":
            sys.exit(f"{cli} exited with {rc}")
        print(f"{cli} peak_rss_mb {int(rss_kb) / 1024:.1f} wall_s {float(wall):.2f}", flush=True)
PY
