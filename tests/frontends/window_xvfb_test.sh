#!/bin/bash
# qx2 --window on a virtual X server (Xvfb): the window's title names the issue and its icon is
# the lantern; closing the window during the start-up fades and at the menus (or SIGTERM there)
# ends the program within a second with the status Ctrl+Break gives there; PrintScreen and
# Shift+PrintScreen write PNGs of the adapter's and of the monitor's shape into the pictures
# folder; a display that cannot be opened is told in one line (status 2 with --window) instead
# of running unseen; and the picture put up through memory shared with the server looks as
# through SDL's own surface.
# Usage: window_xvfb_test.sh QX2_BINARY X11_CLOSE_WINDOW [CASE...]
# The cases (all when none is named) run side by side, each with an X server of its own.
# QX2_CLOSE_LIMIT_MS (default 1000) is the longest a close may take; a sanitizer build, slower to
# tear down, sets more. A close that waits for the fades to end takes about 2 s; a program that
# ends at once takes a tenth of a second, up to a quarter on a busy machine. A second still
# catches the waiting close with a wide margin and leaves a busy machine room to spare.
set -u
qx2=$(realpath "$1")
closer=$(realpath "$2")
shift 2
all_cases=(close_in_fade close_at_menus terminated_at_menus screenshots default_choice
           unusable_display shared_pixels without_shared_memory)
# The cases say which display to use; the user's folders and configuration are kept out.
unset WAYLAND_DISPLAY SDL_VIDEODRIVER XDG_PICTURES_DIR XDG_CONFIG_HOME XDG_STATE_HOME
# In a sanitizer build: the desktop libraries SDL brings in (D-Bus, the GL driver) keep memory to
# the end, which the leak checker would count against qx2; other errors still fail the run.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
close_limit_ms=${QX2_CLOSE_LIMIT_MS:-1000}

# shellcheck source=test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"

fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do
        [[ -s "$log" ]] && { echo "---- $(basename "$log")"; cat "$log"; }
    done
    exit 1
}

# ---- One case's scratch directory (its home folder inside) and, when asked for, its X server.

xvfb_pid=""
qx2_pid=""
begin_case() {
    work=$(mktemp -d)
    mkdir -p "$work/home/Pictures"
    trap 'end_case' EXIT
    trap 'exit 143' TERM INT HUP
}
# Only what this case started is stopped, by the PIDs it recorded.
end_case() {
    [[ -n "$qx2_pid" ]] && kill "$qx2_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    rm -rf "$work"
}

# A server left to find a free display itself (-displayfd alone) takes no lock and, looking at
# the displays that are taken, removes their sockets; with several such servers at once (these
# cases', other tests' on the machine) qx2 was once given a display it could not open. Each
# case instead names a display of its own, picked at random far above those the servers that
# search start from, takes another when that one is in use, and uses the server only once it
# answers. -noreset keeps the server as it is between clients (xprop's check, xdotool, qx2).
x_server_answers() { xprop -display "$1" -root >/dev/null 2>&1; }
x_server_ended() { ! kill -0 "$xvfb_pid" 2>/dev/null; }
start_x_server() {
    local attempt number
    # Arguments for the server, after its own.
    for attempt in 1 2 3 4 5; do
        number=$((200 + RANDOM % 5000))
        : >"$work/display"
        Xvfb ":$number" -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp "$@" \
            3>"$work/display" 2>"$work/xvfb.log" &
        xvfb_pid=$!
        wait_until 30 test -s "$work/display" -o ! -e "/proc/$xvfb_pid" || true
        if ! x_server_ended && wait_until 10 x_server_answers ":$number"; then
            export DISPLAY=":$number"
            return
        fi
        echo "Xvfb on :$number did not start or does not answer (attempt $attempt)"
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    fail "Xvfb did not start"
}

# Starts qx2 in the window with a home folder of its own; its standard error goes to qx2.log.
start_qx2() {
    (cd "$work" && HOME="$work/home" exec "$qx2" --window "$@" >"$work/stdout.txt" 2>"$work/qx2.log") &
    qx2_pid=$!
}

window_id() { xdotool search --onlyvisible --name "Hollow Lantern" 2>/dev/null | head -n 1; }
window_shown() { [[ -n "$(window_id)" ]]; }
qx2_ended() { ! kill -0 "$qx2_pid" 2>/dev/null; }

# Waits for qx2 to end; sets `status`.
wait_qx2() {
    wait_until "$1" qx2_ended || fail "qx2 did not end within $1 s"
    wait "$qx2_pid"
    status=$?
    qx2_pid=""
}

# The status the program ends with when Ctrl+Break comes after `when` (a headless run).
break_status() {
    printf 'wait %s\nkey Ctrl+Break\nwait 5s\n' "$1" | (cd "$work" && "$qx2" --script=- >/dev/null 2>>"$work/break.log")
    echo $?
}

# Closes the window and waits for qx2 to end, which it must with `expected` (break_status's
# answer); sets `took`, the milliseconds from the close request to the end.
close_now() {
    local what=$1 expected=$2 started
    started=$(now_ms)
    if [[ -n "${close_by_signal:-}" ]]; then
        kill -TERM "$qx2_pid" || fail "$what: SIGTERM was not sent"
    else
        "$closer" "$(window_id)" || fail "$what: the close request was not sent"
    fi
    wait_qx2 30
    took=$(($(now_ms) - started))
    ((status == expected)) || fail "$what: exit status $status, not $expected as after Ctrl+Break"
}

# Starts qx2, lets `prepare` bring it to the moment to close, closes the window and checks that
# the program ended within the limit. A machine busy with other work can hold up one try (the
# program needs a few milliseconds, its teardown a few tens): up to three tries.
closes_in_time() {
    local what=$1 expected=$2 prepare=$3 try
    for try in 1 2 3; do
        start_qx2
        wait_until 30 window_shown || fail "the window did not appear"
        "$prepare"
        close_now "$what" "$expected"
        if ((took <= close_limit_ms)); then
            echo "$what: ended $took ms after the close (try $try) with status $status, as after Ctrl+Break"
            return
        fi
        echo "$what: try $try took $took ms"
    done
    fail "$what: qx2 took more than $close_limit_ms ms to end after the close, three times"
}

# The window opens as the program starts fading the DOS screen out; the fades take seconds.
into_the_fades() { sleep 0.3; }

case_close_in_fade() {
    local expected
    expected=$(break_status 300ms)
    start_x_server
    closes_in_time "closed during the start-up fades" "$expected" into_the_fades
}

# The title the window manager shows, and the icon it gets: a square of 64 pixels, opaque where
# the lantern is, clear around it.
check_title_and_icon() {
    local id
    id=$(window_id)
    xprop -id "$id" WM_NAME >"$work/title.txt" || fail "the window's title cannot be read"
    grep -q '"The Hollow Lantern #2"$' "$work/title.txt" || fail "the title is $(cat "$work/title.txt")"
    xprop -id "$id" -notype 32c _NET_WM_ICON >"$work/icon.txt" || fail "the window's icon cannot be read"
    local counts
    counts=$(sed 's/^[^=]*= *//' "$work/icon.txt" | tr -d ' \n' | tr ',' '\n' | awk '
        NR == 1 { width = $1 } NR == 2 { height = $1 }
        NR > 2 { if ($1 >= 4278190080) opaque++; else if ($1 < 16777216) clear++ }
        END { printf "%sx%s %d %d %d\n", width, height, NR - 2, opaque, clear }')
    read -r size pixels opaque clear <<<"$counts"
    [[ "$size" == "64x64" && "$pixels" == 4096 ]] || fail "the icon is $size with $pixels pixels"
    ((opaque > 500 && clear > 500)) || fail "the icon has $opaque opaque and $clear clear pixels"
    echo "title and icon: $size, $opaque opaque and $clear clear pixels"
}

at_the_menus() {
    sleep 5
    check_title_and_icon
}

case_close_at_menus() {
    local expected
    expected=$(break_status 5s)
    start_x_server
    closes_in_time "closed at the menus" "$expected" at_the_menus
}

# SIGTERM (a desktop session ending, `kill`) closes the window the same way.
case_terminated_at_menus() {
    local expected
    expected=$(break_status 5s)
    start_x_server
    close_by_signal=1
    closes_in_time "SIGTERM at the menus" "$expected" at_the_menus
}

# The width and height a PNG's header gives.
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d\n", $3 * 256 + $4, $7 * 256 + $8 }'; }
saved_at_least() { (($(grep -c "screenshot saved as" "$work/qx2.log") >= $1)); }

case_screenshots() {
    local expected
    expected=$(break_status 1s)
    start_x_server
    start_qx2
    wait_until 30 window_shown || fail "the window did not appear"
    sleep 1
    xdotool key --window "$(window_id)" Print
    wait_until 30 saved_at_least 1 || fail "PrintScreen saved nothing"
    xdotool key --window "$(window_id)" shift+Print
    wait_until 30 saved_at_least 2 || fail "Shift+PrintScreen saved nothing"
    local shots=()
    mapfile -t shots < <(sed -n 's/^qx2: screenshot saved as //p' "$work/qx2.log")
    ((${#shots[@]} == 2)) || fail "expected two screenshots, the log names ${#shots[@]}"
    [[ "${shots[0]}" != "${shots[1]}" ]] || fail "both screenshots have one name"
    for shot in "${shots[@]}"; do
        [[ "$(dirname "$shot")" == "$work/home/Pictures" ]] || fail "$shot is not in ~/Pictures"
        [[ -f "$shot" ]] || fail "$shot is not there"
        [[ "$(head -c 8 "$shot" | od -An -tx1 | tr -d ' ')" == "89504e470d0a1a0a" ]] || fail "$shot is no PNG"
    done
    [[ "$(png_size "${shots[0]}")" == "720x400" ]] || fail "PrintScreen gave $(png_size "${shots[0]}")"
    [[ "$(png_size "${shots[1]}")" == "720x540" ]] || fail "Shift+PrintScreen gave $(png_size "${shots[1]}")"
    close_now "closed after the screenshots" "$expected"
    echo "closed after the screenshots: ended $took ms after the close with status $status"
}

# Left to choose, on a display it can use (and without a terminal), qx2 opens its window there:
# on the video it started to try the display, which it keeps for the window.
case_default_choice() {
    local expected
    expected=$(break_status 300ms)
    start_x_server
    (cd "$work" && HOME="$work/home" exec "$qx2" </dev/null >"$work/stdout.txt" 2>"$work/qx2.log") &
    qx2_pid=$!
    wait_until 30 window_shown || fail "left to choose, qx2 opened no window"
    into_the_fades
    close_now "closed after a start left to choose" "$expected"
    [[ ! -s "$work/qx2.log" ]] || fail "left to choose, qx2 said: $(cat "$work/qx2.log")"
    echo "left to choose: the window opened, and closing it ended qx2 with status $status"
}

# No X server: a display name no server can answer to, and a driver that shows nothing.
case_unusable_display() {
    DISPLAY=":qx2-none" start_qx2
    wait_qx2 20
    ((status == 2)) || fail "--window on an unusable display: status $status, not 2"
    grep -q "^qx2: cannot open a window: the display DISPLAY=:qx2-none cannot be opened" "$work/qx2.log" ||
        fail "--window on an unusable display did not say why"
    SDL_VIDEODRIVER=offscreen start_qx2
    wait_qx2 20
    ((status == 2)) || fail "--window with the offscreen driver: status $status, not 2"
    grep -q "offscreen video driver, which shows nothing" "$work/qx2.log" ||
        fail "--window with the offscreen driver did not say why"
    # Left to choose (here without a terminal either), qx2 tells why there is no window.
    (cd "$work" && DISPLAY=":qx2-none" HOME="$work/home" "$qx2" </dev/null >"$work/stdout.txt" 2>"$work/qx2.log")
    [[ "$(grep -c "^qx2: no window: the display DISPLAY=:qx2-none cannot be opened" "$work/qx2.log")" == 1 ]] ||
        fail "without --window the unusable display was not told in one line"
}

# The window put up through memory shared with the server shows what SDL's own surface shows:
# an article, and the same after the window is made larger (new shared memory). The statistics
# line says which way each run drew.
window_picture() { xwd -silent -id "$(window_id)" >"$1" || fail "the window's picture cannot be read"; }
not_black() { (($(tail -c 200000 "$1" | tr -d '\000' | wc -c) > 1000)); }

pictures_of_an_article() {
    local name=$1
    # Each run opens at the size a new user's window has, not at the one the last run left.
    rm -rf "$work/home/.local"
    QX2_WINDOW_STATS=1 start_qx2
    wait_until 30 window_shown || fail "the window did not appear"
    sleep 6
    for key in alt+a Down Return; do
        xdotool key --window "$(window_id)" "$key"
        sleep 1
    done
    sleep 1
    window_picture "$work/$name-article.xwd"
    xdotool windowsize "$(window_id)" 900 700
    sleep 2
    window_picture "$work/$name-larger.xwd"
    kill "$qx2_pid"
    wait_qx2 30
}

case_shared_pixels() {
    start_x_server
    pictures_of_an_article shared
    grep -q "renderer shared pixels" "$work/qx2.log" || fail "qx2 did not draw through shared memory"
    mv "$work/qx2.log" "$work/qx2-shared.log"
    QX2_WINDOW_SHARED_PIXELS=0 pictures_of_an_article surface
    grep -q "renderer window surface" "$work/qx2.log" || fail "QX2_WINDOW_SHARED_PIXELS=0 did not keep SDL's surface"
    for picture in article larger; do
        not_black "$work/shared-$picture.xwd" || fail "the $picture picture is black"
        cmp -s "$work/shared-$picture.xwd" "$work/surface-$picture.xwd" ||
            fail "through shared memory the $picture looks other than through SDL's surface"
    done
    [[ "$(stat -c %s "$work/shared-article.xwd")" != "$(stat -c %s "$work/shared-larger.xwd")" ]] ||
        fail "the window did not grow"
    echo "shared pixels: an article and the larger window look as through SDL's surface"
}

# A server without shared memory: SDL's surface draws, and the article is there.
case_without_shared_memory() {
    start_x_server -extension MIT-SHM
    pictures_of_an_article plain
    grep -q "renderer window surface" "$work/qx2.log" || fail "without MIT-SHM qx2 did not fall back: $(cat "$work/qx2.log")"
    not_black "$work/plain-article.xwd" || fail "without MIT-SHM the article is black"
    echo "without shared memory: SDL's surface shows the article"
}

# ---- Every case side by side, each with its log, shown whether it passed or failed.

run_cases --show-passed "$@"
