#!/bin/sh
# The window front end lives in qx2-window.so, loaded only when a window is wanted: runs that
# open none load no SDL, a window run finds the module beside qx2, and a module that is missing
# or broken is told, with the terminal or status 2 to follow. No display server is needed: a
# display that cannot be opened proves the module and SDL ran.
# usage: window_module_test.sh QX2
set -eu
qx2=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() {
  echo "FAIL: $*" >&2
  [ -f "$dir/err" ] && sed 's/^/  stderr: /' "$dir/err" >&2
  exit 1
}
# Runs PROGRAM ARGS... in $dir with no terminal, DISPLAY set to $display (unset when that is
# empty), the user's folders kept out and the dynamic loader naming each library it starts in
# $dir/libs; leaves the status in $status.
run() {
  program=$1
  shift
  rm -f "$dir"/ld.*
  # In a sanitizer build: the desktop libraries SDL brings in (D-Bus) keep memory to the end,
  # which the leak checker would count against qx2.
  asan=${ASAN_OPTIONS:-}
  [ -z "$display" ] || asan="${asan:+$asan:}detect_leaks=0"
  set +e
  (cd "$dir" && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ${display:+DISPLAY="$display"} \
    ASAN_OPTIONS="$asan" HOME="$dir/home" XDG_CONFIG_HOME="$dir/home/config" XDG_STATE_HOME="$dir/home/state" \
    LD_DEBUG=libs LD_DEBUG_OUTPUT="$dir/ld" "$program" "$@" \
    </dev/null >"$dir/out" 2>"$dir/err")
  status=$?
  set -e
  cat "$dir"/ld.* | grep 'calling init:' >"$dir/libs" || true
}
loads_sdl() { grep -q 'libSDL2' "$dir/libs"; }

printf 'wait 1s\nkey Alt+E\n' >"$dir/script.txt"
mkdir -p "$dir/home"

# Runs without a window load no SDL: --help, a headless script, and the default choice where
# the environment names no display.
for args in "--help" "--headless --script=script.txt" "--version"; do
  # shellcheck disable=SC2086
  display= run "$qx2" $args
  [ "$status" -eq 0 ] || fail "qx2 $args: status $status"
  [ -s "$dir/libs" ] || fail "qx2 $args: the dynamic loader named no library"
  ! loads_sdl || fail "qx2 $args loaded SDL"
done
display= run "$qx2"
[ "$status" -eq 2 ] || fail "no display, no terminal: status $status"
! loads_sdl || fail "with no display named, qx2 loaded SDL"

# A window wanted: the module beside qx2 is loaded and SDL says why the display cannot be used.
display=:qx2-none run "$qx2" --window
[ "$status" -eq 2 ] || fail "--window on a display that cannot be opened: status $status"
grep -q "^qx2: cannot open a window: the display DISPLAY=:qx2-none cannot be opened (SDL: " "$dir/err" ||
  fail "--window did not reach SDL"
loads_sdl || fail "--window did not load SDL"

# A qx2 without its module: a clear word, and the fallback of each choice.
mkdir "$dir/alone"
cp "$qx2" "$dir/alone/qx2"
display=:qx2-none run "$dir/alone/qx2" --window
[ "$status" -eq 2 ] || fail "--window without the module: status $status"
grep -q "^qx2: cannot open a window: the window front end cannot be loaded: qx2-window.so is in none of $dir/alone, $dir/lib/qx2$" \
  "$dir/err" || fail "--window without the module: no word on where it was looked for"
display=:qx2-none run "$dir/alone/qx2"
[ "$status" -eq 2 ] || fail "the default choice without the module: status $status"
grep -q "^qx2: no window: the window front end cannot be loaded: " "$dir/err" ||
  fail "the default choice without the module does not say why there is no window"
grep -q "no terminal" "$dir/err" || fail "the default choice without the module did not go on to the terminal"

# A file of that name that is no module: what the dynamic loader says.
echo "not a module" >"$dir/alone/qx2-window.so"
display=:qx2-none run "$dir/alone/qx2" --window
[ "$status" -eq 2 ] || fail "--window with a broken module: status $status"
grep -q "^qx2: cannot open a window: the window front end cannot be loaded: .*qx2-window.so: " "$dir/err" ||
  fail "--window with a broken module: no word from the dynamic loader"
echo "window module: all passed"
