#!/usr/bin/env bash
# Builds when needed, then starts the window. Arguments go to the program, for example
#   scripts/run.sh --demo        against the built-in simulated instrument
#   scripts/run.sh --port /dev/pts/3
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh >&2
exec build/src/nivaro-downloader "$@"
