#!/bin/bash
# qx2 --terminal in a real terminal (tmux): the main screen shows, keys open a pull-down and
# an article and leave it, a too small terminal gets its message, the pointer follows the
# mouse without hiding text, Ctrl+C breaks, stop and crash signals end it, a picture shows in
# half-block pixels, Ctrl+Break ends it, a small heap ends it with "Out of Memory!", and each
# time the terminal is left as it was.
# Usage: terminal_tmux_test.sh QX2_BINARY VGA_DAT [CASE...]
# The cases (all when none is named) run side by side, each in a tmux server of its own, and wait
# for what they expect on the screen rather than for a fixed time.
set -u
qx2=$(realpath "$1")
pictures=$(realpath "$2")
shift 2
all_cases=(keys sigterm sighup sigsegv sigabrt picture out_of_memory)

# shellcheck source=test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
session=t

# ---- One case's terminal, in a scratch directory of its own.

begin_case() {
    work=$(mktemp -d)
    trap 'tm kill-server 2>/dev/null; rm -rf "$work"' EXIT
    start_terminal
}

# Reports the failure with the screen and ends the case.
fail() {
    echo "FAIL: $*"
    show_screen
    exit 1
}

# The main screen's status line (row 23 of 25) on the last row of an 80x24 terminal.
last_row_is_status() { [[ "$(screen | sed -n 24p)" == *"░▒▓"* ]]; }

# The "r" of "Interviews" in colours of its own: colour changes right before and after it (the
# "n" before it has its own colour as the entry's hot key).
pointer_on_r() {
    tm capture-pane -t "$session" -p -e | grep -qP 'te(\e\[[0-9;]*m)+r(\e\[[0-9;]*m)+views'
}

# Starts qx2 from the shell; its process writes its own PID to qx2.pid before it becomes qx2.
start_qx2() {
    tm send-keys -t "$session" -l "stty -g > stty.before; sh -c 'echo \$\$ > qx2.pid; exec \"\$@\"' qx2 '$qx2' --terminal $*; s=\$?; stty -g > stty.after; echo EXIT=\$s"
    tm send-keys -t "$session" Enter
    wait_for "Articles" 30 || fail "the main screen did not appear"
}

exit_status() { screen | grep -o 'EXIT=[0-9]\+' | tail -n 1 | cut -d= -f2; }
exited() { [[ -n "$(exit_status)" ]]; }

# Waits for the program to end with `status` and checks that the tty settings, the cursor, the
# mouse reporting and the main screen are back. The shell prints EXIT only after stty.after is
# written and after everything qx2 wrote, so both are final by then.
check_restored() {
    local what=$1 status=$2
    wait_until 30 exited || fail "$what: qx2 did not end"
    [[ "$(exit_status)" == "$status" ]] || fail "$what: exit status $(exit_status), not $status"
    cmp -s "$work/stty.before" "$work/stty.after" || fail "$what: the tty settings were not restored"
    [[ "$(flags)" == "1 0 0" ]] || fail "$what: cursor, mouse or screen not restored: $(flags)"
}

# ---- The pull-downs. The status line shows the highlighted item's description while one is
# open, and nothing on the bar alone.

description() {
    screen | grep -o '░▒▓.*▓▒░' | tail -n 1 | sed -e 's/^░▒▓//' -e 's/▓▒░$//' -e 's/ *$//'
}
described() { [[ -n "$(description)" ]]; }
# A description that a frame caught half drawn would seem to change by itself.
described_steadily() {
    local first
    first=$(description)
    [[ -n "$first" ]] || return 1
    sleep 0.1
    [[ "$(description)" == "$first" ]]
}
description_is_not() { [[ "$(description)" != "$1" ]]; }

# Opens a pull-down with `key`. The menu bar throws away the keys that come while it fades in,
# so the key is sent again until a pull-down shows; one more in the open pull-down does no harm
# (Down moves the highlight, the Alt letter of the open menu does nothing).
open_pull_down() {
    local key=$1 tries
    for ((tries = 0; tries < 40; ++tries)); do
        tm send-keys -t "$session" "$key"
        wait_until 1 described && return 0
    done
    fail "$key did not open a pull-down"
}

# A pull-down empties the keyboard once it is drawn. Down is sent until the highlight moves (the
# description changes): that Down came after the emptying, so the keys that follow are kept.
settle_pull_down() {
    local before tries
    wait_until 20 described_steadily || fail "no pull-down is open"
    before=$(description)
    for ((tries = 0; tries < 40; ++tries)); do
        tm send-keys -t "$session" Down
        wait_until 1 description_is_not "$before" && return 0
    done
    fail "the pull-down did not take Down"
}

# ---- The cases.

case_keys() {
    start_qx2
    # A pull-down, an article, and back.
    open_pull_down Down
    wait_for "Editorial" || fail "Down did not open the first pull-down"
    settle_pull_down
    tm send-keys -t "$session" Enter
    wait_for "Article :" || fail "Enter did not open the article"
    tm send-keys -t "$session" Escape
    wait_gone "Article :" || fail "Esc did not leave the article"
    wait_for "Editorial" || fail "the pull-down did not come back after the article"

    # Too small, then 80x24 (the screen without its bottom row), then large enough again.
    tm resize-window -t "$session" -x 60 -y 20
    wait_for "needs a terminal of at least 80x24" || fail "no message on a 60x20 terminal"
    tm resize-window -t "$session" -x 80 -y 23
    wait_for "this one is 80x23" || fail "no message on an 80x23 terminal"
    tm resize-window -t "$session" -x 80 -y 24
    wait_for "Editorial" || fail "the pull-down is not shown on an 80x24 terminal"
    wait_until 5 last_row_is_status || fail "the 80x24 terminal's last row is not the status line"
    tm resize-window -t "$session" -x 100 -y 30
    wait_for "Articles" || fail "the screen did not come back after enlarging"

    # The mouse: the pointer follows it onto the menu bar's "Interviews", as one cell in its own
    # colours on the "r", and the word stays readable.
    settle_pull_down
    tm send-keys -t "$session" Escape
    wait_gone "Editorial" || fail "Esc did not close the pull-down"
    wait_for "Interviews" || fail "the menu bar is not shown"
    tm send-keys -t "$session" -l $'\e[<35;24;2M'
    wait_until 20 pointer_on_r || fail "the pointer did not come to the menu bar's Interviews"
    shows "Interviews" || fail "the pointer hides text"

    # Ctrl+C reaches the program, which breaks.
    tm send-keys -t "$session" C-c
    check_restored "Ctrl+C" 0
}

# Stop and crash signals: the shell sees the signal's own status (128 + its number).
signal_case() {
    local signal=$1 status=$2 pid
    start_qx2
    pid=$(recorded_child "$work/qx2.pid") || fail "qx2.pid does not name the qx2 this case started"
    kill -"$signal" "$pid"
    check_restored "SIG$signal" "$status"
}
case_sigterm() { signal_case TERM 143; }
case_sighup() { signal_case HUP 129; }
case_sigsegv() { signal_case SEGV 139; }
case_sigabrt() { signal_case ABRT 134; }

# VGA Art's pull-down (Alt+G), and its highlighted picture.
open_picture() {
    ln -s "$pictures" "$work/vga.dat"
    start_qx2 "$@"
    open_pull_down M-g
    settle_pull_down
    tm send-keys -t "$session" Enter
}

# A picture fills the terminal with half blocks.
case_picture() {
    local blocks
    open_picture
    wait_gone "Articles" || fail "the picture did not replace the main screen"
    blocks=$(screen | grep -o '▀' | wc -l)
    ((blocks > 2000)) || fail "the picture is not half blocks ($blocks of them)"
    tm send-keys -t "$session" Escape
    wait_for "Articles" || fail "Esc did not leave the picture"
    settle_pull_down
    tm send-keys -t "$session" 'C-\'
    check_restored "Ctrl+Break" 0
}

# Too little heap for a picture.
case_out_of_memory() {
    open_picture --heap-limit=16K
    check_restored "Out of Memory" 0
    shows "Out of Memory!" || fail "the program's last words were not left on the terminal"
}

# ---- Every case side by side, each with its log; the logs of failed cases are shown.

run_cases "$@"
