#!/bin/sh
# cmake --install into a fresh prefix: everything lands under it (programs, pictures, manual
# pages, menu entry, icons), and the installed qx2 finds its pictures from any directory.
# usage: install_test.sh BUILD_DIR VERSION [window]   (window: qx2 was built with its window)
set -eu
build=$1
version=$2
window=${3:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="$dir/prefix"
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >"$dir/install.log"
# Every file cmake names goes under the prefix.
grep -E '^-- (Installing|Up-to-date): ' "$dir/install.log" | sed -E 's/^-- [A-Za-z-]+: //' >"$dir/files"
[ -s "$dir/files" ] || fail "cmake --install named no files"
while read -r file; do
  case "$file" in
    "$prefix"/*) ;;
    *) fail "installed outside the prefix: $file" ;;
  esac
done <"$dir/files"
for file in bin/qx2 bin/qx2-pic share/qx2/vga.dat share/man/man1/qx2.1 share/man/man1/qx2-pic.1 \
  share/applications/qx2.desktop; do
  [ -s "$prefix/$file" ] || fail "missing $file"
done
for size in 16 22 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/qx2.png"
  [ -s "$icon" ] || fail "missing the ${size}x${size} icon"
  # The PNG header holds the width and the height at bytes 16-23.
  [ "$(od -An -tu4 --endian=big -j16 -N8 "$icon" | tr -s ' ')" = " $size $size" ] ||
    fail "the ${size}x${size} icon is $(od -An -tu4 --endian=big -j16 -N8 "$icon")"
done

[ "$("$prefix/bin/qx2" --version)" = "qx2 $version" ] || fail "qx2 --version"
[ "$("$prefix/bin/qx2-pic" --version)" = "qx2-pic $version" ] || fail "qx2-pic --version"

# From a directory without vga.dat, the VGA Art menu still shows its first picture.
mkdir "$dir/elsewhere"
cat >"$dir/elsewhere/script.txt" <<'SCRIPT'
wait 4s
key Alt+G
key Enter
wait 500ms
shot picture.png
key Esc
wait 1s
key Alt+E
SCRIPT
(cd "$dir/elsewhere" && "$prefix/bin/qx2" --headless --script=script.txt >/dev/null) ||
  fail "the installed qx2 did not run the script"
[ "$(od -An -tu4 --endian=big -j16 -N8 "$dir/elsewhere/picture.png" | tr -s ' ')" = " 320 200" ] ||
  fail "the installed qx2 showed no picture: it did not find vga.dat"

# The window's module is found from the installed qx2: SDL itself says why this display cannot
# be used (without the module qx2 would say it cannot be loaded). In a sanitizer build the
# desktop libraries SDL brings in (D-Bus) keep memory to the end, which is not qx2's leak.
if [ "$window" = window ]; then
  grep -q '/qx2/qx2-window.so$' "$dir/files" || fail "the window's module was not installed"
  set +e
  (cd "$dir/elsewhere" && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:qx2-none HOME="$dir/elsewhere" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
    "$prefix/bin/qx2" --window </dev/null >/dev/null 2>"$dir/window.err")
  status=$?
  set -e
  [ "$status" -eq 2 ] && grep -q "^qx2: cannot open a window: the display DISPLAY=:qx2-none cannot be opened (SDL: " \
    "$dir/window.err" || fail "the installed qx2 did not open its window's module: $(cat "$dir/window.err")"
fi

# The manual pages: no roff warnings, and every option of --help described.
for page in qx2.1 qx2-pic.1; do
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
"$prefix/bin/qx2" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u | while read -r option; do
  roff=$(printf '%s' "$option" | sed 's/-/\\-/g')
  grep -qF -- "$roff" "$prefix/share/man/man1/qx2.1" || fail "qx2.1 does not describe $option"
done
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/qx2.desktop" || fail "qx2.desktop is not valid"
fi
echo "install: all passed"
