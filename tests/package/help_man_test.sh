#!/usr/bin/env bash
# The three programs answer --help (and the two that have it --version) without a display,
# and each manual page names exactly the options that its program's --help names.
#   help_man_test.sh VERSION MAN_DIR WINDOW CLI SIM
set -uo pipefail
version=$1 man_dir=$2 window=$3 cli=$4 sim=$5

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# As on a console or over ssh: no display of any kind.
no_display=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

# The long options a text names, one a line.
options_in() { grep -oE -- '--[a-z][a-z-]*' | sort -u; }
# A manual page as text: troff's \- is a plain hyphen.
man_text() { sed 's/\\-/-/g' "$man_dir/$1.1"; }

check_program() {
    local name=$1 program=$2 help status
    help=$("${no_display[@]}" "$program" --help 2>&1)
    status=$?
    [ "$status" -eq 0 ] || fail "$name --help exits $status: $help"
    grep -q '^Usage:' <<<"$help" && grep -qE "(^|: | )$name( |$)" <<<"$help" ||
        fail "$name --help prints no usage: $help"
    [ -f "$man_dir/$name.1" ] || { fail "no manual page $name.1"; return; }
    local only_help only_man
    only_help=$(comm -23 <(options_in <<<"$help") <(man_text "$name" | options_in))
    only_man=$(comm -13 <(options_in <<<"$help") <(man_text "$name" | options_in))
    [ -z "$only_help" ] || fail "$name.1 lacks options of --help:" $only_help
    [ -z "$only_man" ] || fail "$name.1 names options --help does not:" $only_man
    # grep reads to the end (no -q): with pipefail, an early exit would fail the pipe.
    man_text "$name" | grep "^\.TH .*\"NIVARO Downloader $version\"" >/dev/null ||
        fail "$name.1 does not name version $version"
}

check_program nivaro-downloader "$window"
check_program nivaro-cli "$cli"
check_program nivaro-sim "$sim"

for pair in "nivaro-downloader:$window" "nivaro-cli:$cli"; do
    name=${pair%%:*} program=${pair#*:}
    got=$("${no_display[@]}" "$program" --version 2>&1)
    [ "$got" = "$name $version" ] || fail "$name --version prints '$got', not '$name $version'"
done

# Every command of nivaro-cli's usage has its synopsis line in the manual page.
for command in $("$cli" --help | sed -n 's/^  nivaro-cli \([a-z][a-z]*\).*/\1/p' | sort -u); do
    man_text nivaro-cli | grep "^\.B nivaro-cli $command" >/dev/null ||
        fail "nivaro-cli.1 has no synopsis for '$command'"
done

# --help wins wherever it stands, but a device name after --port is never taken for it.
"${no_display[@]}" "$window" --demo --help | grep '^Usage: nivaro-downloader' >/dev/null ||
    fail "nivaro-downloader --demo --help prints no usage"

# A wrong option is bad usage: status 2 and the usage on standard error, nothing on stdout.
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT
out=$(QT_QPA_PLATFORM=offscreen "$window" --bogus 2>"$err_file")
status=$?
err=$(cat "$err_file")
[ "$status" -eq 2 ] || fail "nivaro-downloader --bogus exits $status"
[ -z "$out" ] || fail "nivaro-downloader --bogus prints on stdout: $out"
grep -q 'unknown option --bogus' <<<"$err" && grep -q '^Usage: nivaro-downloader' <<<"$err" ||
    fail "nivaro-downloader --bogus explains nothing: $err"
out=$(QT_QPA_PLATFORM=offscreen "$window" --port 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] && grep -q -- '--port needs a DEVICE' <<<"$out" ||
    fail "nivaro-downloader --port without a device: status $status, $out"

out=$(QT_QPA_PLATFORM=offscreen "$window" first.txt second.txt 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] && grep -q -- 'only one FILE, got second.txt' <<<"$out" ||
    fail "nivaro-downloader with two files: status $status, $out"

# After "--" a FILE may start with "-": the window starts with it (the start-up probe quits at
# the first paint) instead of calling it an unknown option.
scratch=$(mktemp -d)
printf '%s\n' 'Serial:A' 'Time start: 2024/01/01 00:00:00' 'Calibration:1.6.40' \
    'Elapsed_s,Raw_430,Raw_610,Fluo,Temp,HeaterDC;' '0,1,1,1,36.0,0.5;' '900,1,1,1,36.0,0.5;' \
    'DataSet:99' >"$scratch/-x.txt"
out=$(cd "$scratch" && XDG_CONFIG_HOME="$scratch" XDG_DATA_HOME="$scratch" \
    XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen NIVARO_STARTUP_PROBE=1 \
    timeout 60 "$window" -- -x.txt 2>&1)
status=$?
[ "$status" -eq 0 ] && grep -q '^startup-ms' <<<"$out" ||
    fail "nivaro-downloader -- -x.txt: status $status, $out"
rm -rf "$scratch"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "help, versions and manual pages agree"
