#!/bin/bash
# qx2 --terminal in a real terminal (tmux): the main screen shows, keys open a pull-down and
# an article and leave it, a too small terminal gets its message, the pointer follows the
# mouse, Ctrl+C breaks, stop and crash signals end it, and each time the terminal is left as
# it was. Given the picture file, also a picture in half-block pixels, Ctrl+Break, and the
# "Out of Memory!" way out with a small heap.
# Usage: terminal_tmux_test.sh QX2_BINARY [VGA_DAT]
set -u
qx2=$(realpath "$1")
pictures=${2:-}
socket="qx2-terminal-test-$$"
session=t
work=$(mktemp -d)
failures=0

tm() { tmux -L "$socket" "$@"; }
cleanup() {
    tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "---- screen ----"
    tm capture-pane -t "$session" -p
    echo "----------------"
    failures=$((failures + 1))
}

# Waits until the pane shows `text` (a fixed string), up to `seconds`.
wait_for() {
    local text=$1 seconds=${2:-15}
    local end=$((SECONDS + seconds))
    while ((SECONDS < end)); do
        if tm capture-pane -t "$session" -p | grep -qF -- "$text"; then return 0; fi
        sleep 0.2
    done
    return 1
}
wait_gone() {
    local text=$1 seconds=${2:-15}
    local end=$((SECONDS + seconds))
    while ((SECONDS < end)); do
        if ! tm capture-pane -t "$session" -p | grep -qF -- "$text"; then return 0; fi
        sleep 0.2
    done
    return 1
}

flags() { tm display -p -t "$session" '#{cursor_flag} #{mouse_any_flag} #{alternate_on}'; }

start_qx2() {
    tm send-keys -t "$session" "clear; stty -g > $work/stty.before; $qx2 --terminal $*; echo EXIT=\$?; stty -g > $work/stty.after" Enter
    wait_for "Articles" 20 || fail "the main screen did not appear"
    # The menus empty the keyboard once they are drawn and faded in: keys typed before that are
    # thrown away, as on the original. Give slow (sanitizer) builds time to get there.
    sleep 3
}

check_restored() {
    local what=$1 status=$2
    wait_for "EXIT=$status" 10 || fail "$what: no exit with status $status"
    sleep 0.3
    cmp -s "$work/stty.before" "$work/stty.after" || fail "$what: the tty settings were not restored"
    [[ "$(flags)" == "1 0 0" ]] || fail "$what: cursor, mouse or screen not restored: $(flags)"
}

tm -f /dev/null new-session -d -s "$session" -x 100 -y 30 "env -i HOME=$HOME PATH=$PATH TERM=screen-256color bash --norc --noprofile"
sleep 0.5
tm send-keys -t "$session" "cd $work && PS1='$ '" Enter

# A pull-down, an article, and back.
start_qx2
tm send-keys -t "$session" Down
wait_for "Editorial" || fail "Down did not open the first pull-down"
sleep 1  # the pull-down empties the keyboard after drawing itself
tm send-keys -t "$session" Enter
wait_for "Article :" || fail "Enter did not open the article"
tm send-keys -t "$session" Escape
wait_gone "Article :" || fail "Esc did not leave the article"
wait_for "Editorial" || fail "the pull-down did not come back after the article"

# Too small, then large enough again.
tm resize-window -t "$session" -x 60 -y 20
wait_for "needs a terminal of at least 80x25" 5 || fail "no message on a 60x20 terminal"
tm resize-window -t "$session" -x 100 -y 30
wait_for "Articles" 5 || fail "the screen did not come back after enlarging"

# The mouse: the pointer follows it onto the menu bar's "Interviews".
tm send-keys -t "$session" Escape
wait_gone "Editorial" 5 || fail "Esc did not close the pull-down"
wait_for "Interviews" 5 || fail "the menu bar is not shown"
tm send-keys -t "$session" -l $'\e[<35;24;2M'
wait_gone "Interviews" 5 || fail "the pointer did not come to the menu bar"

# Ctrl+C reaches the program, which breaks.
tm send-keys -t "$session" C-c
check_restored "Ctrl+C" 0

# Stop and crash signals: the shell sees the signal's own status (128 + its number).
for signal in TERM:143 HUP:129 SEGV:139 ABRT:134; do
    start_qx2
    pid=$(pgrep -n -f "^$qx2 --terminal")
    [[ -n "$pid" ]] || fail "no qx2 process"
    kill -"${signal%:*}" "$pid"
    check_restored "SIG${signal%:*}" "${signal#*:}"
done

if [[ -n "$pictures" ]]; then
    cp "$pictures" "$work/vga.dat"
    open_first_picture() {
        tm send-keys -t "$session" Down
        wait_for "Editorial" || fail "Down did not open the first pull-down"
        sleep 1
        for _ in 1 2 3 4; do tm send-keys -t "$session" Right; sleep 0.3; done
        tm send-keys -t "$session" Enter
    }
    # A picture fills the terminal with half blocks.
    start_qx2
    open_first_picture
    wait_gone "Articles" 10 || fail "the picture did not replace the main screen"
    blocks=$(tm capture-pane -t "$session" -p | grep -o '▀' | wc -l)
    ((blocks > 2000)) || fail "the picture is not half blocks ($blocks of them)"
    tm send-keys -t "$session" Escape
    wait_for "Articles" 10 || fail "Esc did not leave the picture"
    tm send-keys -t "$session" 'C-\'
    check_restored "Ctrl+Break" 0

    # Too little heap for a picture.
    start_qx2 --heap-limit=16K
    open_first_picture
    check_restored "Out of Memory" 0
    tm capture-pane -t "$session" -p | grep -qF "Out of Memory!" ||
        fail "the program's last words were not left on the terminal"
fi

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
