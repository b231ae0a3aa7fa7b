#!/bin/bash
# qx2 --terminal suspended in a real terminal (tmux, on a socket of its own) by Ctrl+Z and by a
# SIGTSTP from outside: the shell gets its terminal back as it was (main screen, cursor, no
# mouse reporting, the same tty settings), and fg gives qx2 the terminal again with its whole
# screen drawn as it was. Only the qx2 this script starts is signalled, by the PID it wrote.
# Every step waits for what it expects on the screen rather than for a fixed time.
# Usage: terminal_suspend_test.sh QX2_BINARY
set -u
qx2=$(realpath "$1")
session=s
work=$(mktemp -d)
failures=0

# shellcheck source=test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
wait_seconds=15

cleanup() {
    tm kill-server 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    show_screen
    failures=$((failures + 1))
}

flags_are() { [[ "$(flags)" == "$1" ]]; }
# The screen below the top row (the scrolling title lives there and moves on its own).
screen_body() { screen | tail -n +2; }
# The body stays the same for a tenth of a second: nothing is being drawn.
body_steady() {
    local first
    first=$(screen_body)
    sleep 0.1
    [[ "$(screen_body)" == "$first" ]]
}
body_is() { [[ "$(screen_body)" == "$1" ]]; }

# The menu bar throws away the keys that come while it fades in, and a pull-down empties the
# keyboard once it is drawn: Down is sent until the first pull-down shows.
open_first_pull_down() {
    local tries
    for ((tries = 0; tries < 40; ++tries)); do
        tm send-keys -t "$session" Down
        wait_for "Editorial" 1 && return 0
    done
    return 1
}

start_terminal
wait_for '$' || fail "the shell did not start"
tm send-keys -t "$session" "stty -g > stty.before" Enter
# The shell in between writes its PID and becomes qx2, so the PID is qx2's.
tm send-keys -t "$session" "clear; sh -c 'echo \$\$ > pid; exec $qx2 --terminal'; echo EXIT=\$?" Enter
wait_for "Articles" 20 || fail "the main screen did not appear"
open_first_pull_down || fail "Down did not open the first pull-down"
pid=$(recorded_child "$work/pid") || fail "the pid file does not name the qx2 started"

suspend_and_continue() {
    local how=$1
    local before
    wait_until 10 body_steady || fail "$how: the screen does not settle"
    before=$(screen_body)
    if [[ "$how" == "Ctrl+Z" ]]; then
        tm send-keys -t "$session" C-z
    else
        kill -TSTP "$pid"
    fi
    wait_for "Stopped" 10 || fail "$how: the shell did not report qx2 stopped"
    [[ "$(ps -o stat= -p "$pid")" == T* ]] || fail "$how: qx2 is not stopped"
    flags_are "1 0 0" || fail "$how: cursor, mouse or screen not given back: $(flags)"
    # The answer is computed by the shell, so the typed command line itself never matches it.
    tm send-keys -t "$session" "clear; stty -g > stty.stopped; echo SHELL-\$((6 * 7))" Enter
    wait_for "SHELL-42" 5 || fail "$how: the shell does not answer"
    cmp -s "$work/stty.before" "$work/stty.stopped" || fail "$how: the tty settings were not restored"
    tm send-keys -t "$session" "clear; fg; echo EXIT=\$?" Enter
    wait_until 10 flags_are "0 1 1" || fail "$how: the terminal was not taken over again: $(flags)"
    wait_until 10 body_is "$before" || fail "$how: the screen after fg differs from the one before"
    # And qx2 still works.
    tm send-keys -t "$session" Escape
    wait_gone "Editorial" 10 || fail "$how: Esc did not close the pull-down after fg"
    open_first_pull_down || fail "$how: keys do not work after fg"
}

suspend_and_continue "Ctrl+Z"
suspend_and_continue "SIGTSTP"

tm send-keys -t "$session" C-c
# The shell prints EXIT only after everything qx2 wrote, so the flags are final by then.
wait_for "EXIT=0" 10 || fail "no exit with status 0 after Ctrl+C"
flags_are "1 0 0" || fail "not restored at the end: $(flags)"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
