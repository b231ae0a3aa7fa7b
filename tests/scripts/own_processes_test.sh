#!/bin/sh
# The tests and scripts signal only processes they started, by the PID they recorded: on a shared
# machine a process found by its name or command line (pgrep, pkill, killall, pidof) may well be
# someone else's run. Checks the tree's tests, scripts, fuzzers and benchmarks, and first that the
# check finds such a line at all.
#   own_processes_test.sh SOURCE_DIR
set -eu
source_dir=$1
by_name='\b(pgrep|pkill|killall|pidof)\b'
self=tests/scripts/own_processes_test.sh

# Lines of the named files and folders under $1 that find processes by name, as FILE:LINE: TEXT.
lines_by_name() {
    (cd "$1" && shift && grep -rnE "$by_name" "$@" 2>/dev/null | grep -v "^$self:") || true
}

sample=$(mktemp -d)
trap 'rm -rf "$sample"' EXIT
mkdir -p "$sample/tests"
printf '%s\n' 'pid=$(pgrep -n -f "^$qx2 --terminal")' 'kill -TERM "$pid"' >"$sample/tests/case.sh"
if [ -z "$(lines_by_name "$sample" tests)" ]; then
    echo "the check misses a process found by its command line"
    exit 1
fi

found=$(lines_by_name "$source_dir" tests scripts fuzz bench .ci)
if [ -n "$found" ]; then
    echo "processes found by name (signal only the PIDs a test started):"
    echo "$found"
    exit 1
fi
