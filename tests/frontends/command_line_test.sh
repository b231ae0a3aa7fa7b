#!/bin/sh
# qx2 as a program on the command line: --version, the configuration file's defaults and
# errors, and a start with neither a display nor a terminal.
# usage: command_line_test.sh QX2 VERSION
set -eu
qx2=$1
version=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$dir/err" ] && sed 's/^/  stderr: /' "$dir/err" >&2
  exit 1
}
# Runs qx2 with no display, no terminal and the configuration directory under $dir/config;
# leaves the status in $status.
run() {
  set +e
  env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER XDG_CONFIG_HOME="$dir/config" \
    "$qx2" "$@" </dev/null >"$dir/out" 2>"$dir/err"
  status=$?
  set -e
}

run --version
[ "$status" -eq 0 ] && [ "$(cat "$dir/out")" = "qx2 $version" ] || fail "--version printed '$(cat "$dir/out")'"

run
[ "$status" -eq 2 ] || fail "no display and no terminal: status $status, not 2"
grep -q "no display" "$dir/err" && grep -q "no terminal" "$dir/err" || fail "the message does not say why"
grep -q -- "--headless --script=FILE" "$dir/err" || fail "the message does not say how to run headless"

# The configuration file gives defaults; a script alone means headless.
mkdir -p "$dir/config/qx2"
printf '# pretend\ndesqview = yes\n' >"$dir/config/qx2/config"
printf 'key Alt+E\n' >"$dir/leave.txt"
run --script="$dir/leave.txt"
[ "$status" -eq 1 ] && grep -q "DesqView" "$dir/out" || fail "desqview = yes was not applied (status $status)"
run --desqview=no --script="$dir/leave.txt"
[ "$status" -eq 0 ] || fail "--desqview=no did not win over the file (status $status)"

# A bad line stops qx2 before anything runs, named by file and line; --help still answers.
printf 'adapter = ega\nadapter = hercules\n' >"$dir/config/qx2/config"
run --script="$dir/leave.txt"
[ "$status" -eq 2 ] || fail "a bad configuration line: status $status, not 2"
grep -q "^qx2: $dir/config/qx2/config:2: unknown adapter 'hercules'" "$dir/err" || fail "the error does not name file and line"
run --help
[ "$status" -eq 0 ] || fail "--help with a bad configuration file: status $status"
echo "command line: all passed"
