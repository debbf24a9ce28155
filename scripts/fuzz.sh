#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60), growing
# fuzz/corpus/<target>/. Findings land in build-fuzz/findings/; copy each into the corpus
# once fixed so the replay tests keep it.
#   scripts/fuzz.sh [SECONDS] [TARGET...]     targets: stream cli_args
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(stream cli_args)

scripts/install-deps.sh
out=build-fuzz
mkdir -p "$out/findings"
core=(src/core/model/*.cpp src/core/link/dataset_store.cpp src/core/link/stream_parser.cpp src/core/link/utf8.cpp
      src/core/link/capture.cpp src/core/reports/*.cpp src/core/cli/cli_args.cpp src/core/cli/convert.cpp)
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -Isrc)
for t in "${targets[@]}"; do
  if [ ! -x "$out/${t}_fuzz" ] || [ -n "$(find src fuzz -newer "$out/${t}_fuzz" -name '*.[ch]pp' | head -1)" ]; then
    clang++-14 "${flags[@]}" "fuzz/${t}_fuzz.cpp" "${core[@]}" -o "$out/${t}_fuzz"
  fi
  mkdir -p "fuzz/corpus/$t" "$out/corpus/$t"
  seeds=()
  [ "$t" = stream ] && seeds=(tests/data)
  # New inputs collect in the build folder; only those that add coverage join the kept corpus.
  ASAN_OPTIONS=detect_leaks=1 "$out/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 \
    -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$out/findings/${t}-" \
    "$out/corpus/$t" "fuzz/corpus/$t" "${seeds[@]}"
  "$out/${t}_fuzz" -merge=1 "fuzz/corpus/$t" "$out/corpus/$t" >/dev/null 2>&1
done
