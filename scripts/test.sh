#!/usr/bin/env bash
# Installs what is missing, builds and runs every test. Non-zero exit on any failure.
#   scripts/test.sh                      plain build in build/
#   scripts/test.sh --sanitize=address   ASan + UBSan build in build-asan/
#   scripts/test.sh --sanitize=thread    TSan build in build-tsan/ (link, reader and window tests)
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
for arg in "$@"; do
  case "$arg" in
    --sanitize=address) sanitize=address ;;
    --sanitize=thread) sanitize=thread ;;
    *) echo "unknown argument: $arg" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh

build_dir=build
extra=()
ctest_filter=()
case "$sanitize" in
  address)
    build_dir=build-asan
    extra=(-DNIVARO_SANITIZE=address -DCMAKE_BUILD_TYPE=Debug)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    # Building the Debian package runs no code of ours that the plain run does not.
    ctest_filter=(-E "^package\.")
    ;;
  thread)
    build_dir=build-tsan
    extra=(-DNIVARO_SANITIZE=thread -DCMAKE_BUILD_TYPE=Debug)
    export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 suppressions=$PWD/tests/tsan.supp"
    ctest_filter=(-R "^(link|app|tools)\.")
    ;;
esac

NIVARO_BUILD_DIR=$build_dir scripts/build.sh "${extra[@]}"

# GUI tests run offscreen with a private runtime folder.
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$PWD/$build_dir/xdg-runtime"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 0700 "$XDG_RUNTIME_DIR"
# Programs run by the tests record into a library and save downloads: keep them out of the
# user's own data folder.
export XDG_DATA_HOME="$PWD/$build_dir/xdg-data"
rm -rf "$XDG_DATA_HOME" && mkdir -p "$XDG_DATA_HOME"

ctest --test-dir "$build_dir" --output-on-failure --timeout 300 -j "$(nproc)" "${ctest_filter[@]}"
