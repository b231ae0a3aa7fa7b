#!/bin/bash
# qx2 --terminal suspended in a real terminal (tmux, on a socket of its own) by Ctrl+Z and by a
# SIGTSTP from outside: the shell gets its terminal back as it was (main screen, cursor, no
# mouse reporting, the same tty settings), and fg gives qx2 the terminal again with its whole
# screen drawn as it was. Only the qx2 this script starts is signalled, by the PID it wrote.
# Usage: terminal_suspend_test.sh QX2_BINARY
set -u
qx2=$(realpath "$1")
socket="qx2-suspend-test-$$"
session=s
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

wait_for() {
    local text=$1 seconds=${2:-15}
    local end=$((SECONDS + seconds))
    while ((SECONDS < end)); do
        if tm capture-pane -t "$session" -p | grep -qF -- "$text"; then return 0; fi
        sleep 0.2
    done
    return 1
}

flags() { tm display -p -t "$session" '#{cursor_flag} #{mouse_any_flag} #{alternate_on}'; }
# The screen below the top row (the scrolling title lives there and moves on its own).
screen_body() { tm capture-pane -t "$session" -p | tail -n +2; }

tm -f /dev/null new-session -d -s "$session" -x 100 -y 30 "env -i HOME=$HOME PATH=$PATH TERM=screen-256color bash --norc --noprofile"
sleep 0.5
tm send-keys -t "$session" "cd $work && PS1='$ ' && stty -g > stty.before" Enter
# The shell in between writes its PID and becomes qx2, so the PID is qx2's.
tm send-keys -t "$session" "clear; sh -c 'echo \$\$ > pid; exec $qx2 --terminal'; echo EXIT=\$?" Enter
wait_for "Articles" 20 || fail "the main screen did not appear"
sleep 3  # the start-up fades; the menus then empty the keyboard once
tm send-keys -t "$session" Down
wait_for "Editorial" || fail "Down did not open the first pull-down"
sleep 1
pid=$(cat "$work/pid")

suspend_and_continue() {
    local how=$1
    local before
    before=$(screen_body)
    if [[ "$how" == "Ctrl+Z" ]]; then
        tm send-keys -t "$session" C-z
    else
        kill -TSTP "$pid"
    fi
    wait_for "Stopped" 10 || fail "$how: the shell did not report qx2 stopped"
    [[ "$(ps -o stat= -p "$pid")" == T* ]] || fail "$how: qx2 is not stopped"
    [[ "$(flags)" == "1 0 0" ]] || fail "$how: cursor, mouse or screen not given back: $(flags)"
    tm send-keys -t "$session" "clear; stty -g > stty.stopped; echo SHELL-OK" Enter
    wait_for "SHELL-OK" 5 || fail "$how: the shell does not answer"
    cmp -s "$work/stty.before" "$work/stty.stopped" || fail "$how: the tty settings were not restored"
    tm send-keys -t "$session" "clear; fg; echo EXIT=\$?" Enter
    wait_for "Editorial" 10 || fail "$how: fg did not bring the screen back"
    sleep 1
    [[ "$(flags)" == "0 1 1" ]] || fail "$how: the terminal was not taken over again: $(flags)"
    [[ "$(screen_body)" == "$before" ]] || fail "$how: the screen after fg differs from the one before"
    # And qx2 still works.
    tm send-keys -t "$session" Escape
    sleep 1
    tm send-keys -t "$session" Down
    wait_for "Editorial" 10 || fail "$how: keys do not work after fg"
    sleep 1
}

suspend_and_continue "Ctrl+Z"
suspend_and_continue "SIGTSTP"

tm send-keys -t "$session" C-c
wait_for "EXIT=0" 10 || fail "no exit with status 0 after Ctrl+C"
sleep 0.3
[[ "$(flags)" == "1 0 0" ]] || fail "not restored at the end: $(flags)"

if ((failures > 0)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "all passed"
