# shellcheck shell=bash
# What the front ends' shell tests share; sourced by them, not run. Waiting for a condition up to
# a deadline, a terminal of their own (a private tmux server with a plain shell), the PID a
# started qx2 recorded, and running named cases side by side. Nothing but what a test started
# itself is ever signalled.

now_us() { echo "${EPOCHREALTIME/[.,]/}"; }
now_ms() {
    local us
    us=$(now_us)
    echo $((us / 1000))
}

# Runs the command until it succeeds, up to `seconds`.
wait_until() {
    local seconds=$1
    shift
    local end=$(($(now_us) + seconds * 1000000))
    until "$@"; do
        (($(now_us) < end)) || return 1
        sleep 0.05
    done
}

# ---- A terminal of the test's own: a tmux server whose socket is in $work (so nothing is left
# behind), with one session named $session, 100x30, running a shell in $work with nothing of the
# user's setup. wait_for and wait_gone wait $wait_seconds unless told.

wait_seconds=20

tm() { tmux -S "$work/tmux.socket" "$@"; }
start_terminal() {
    tm -f /dev/null new-session -d -s "$session" -x 100 -y 30 -c "$work" \
        "env -i HOME=$HOME PATH=$PATH TERM=screen-256color PS1='$ ' bash --norc --noprofile"
}

screen() { tm capture-pane -t "$session" -p; }
# The screen, framed, for a failure's report.
show_screen() {
    echo "---- screen ----"
    screen
    echo "----------------"
}
shows() { screen | grep -qF -- "$1"; }
hides() { ! shows "$1"; }
wait_for() { wait_until "${2:-$wait_seconds}" shows "$1"; }
wait_gone() { wait_until "${2:-$wait_seconds}" hides "$1"; }

# Whether the cursor shows, the mouse is reported and the alternate screen is on (1 or 0 each).
flags() { tm display -p -t "$session" '#{cursor_flag} #{mouse_any_flag} #{alternate_on}'; }

# The PID the file names, if that process is still the child of the terminal's shell: a PID that
# has been given to another process since is never signalled.
recorded_child() {
    local pid stat parent
    pid=$(<"$1") || return 1
    stat=$(<"/proc/$pid/stat") || return 1
    stat=${stat##*) }
    read -r _ parent _ <<<"$stat"
    [[ "$parent" == "$(tm display -p -t "$session" '#{pane_pid}')" ]] && echo "$pid"
}

# ---- Named cases side by side.

# Runs the cases named (all of $all_cases when none is), each in a subshell that calls begin_case
# and then case_NAME, with its output in a log of its own, and ends the script: status 0 when all
# passed. The logs of failed cases are shown; with --show-passed those of the others too.
run_cases() {
    local show_passed=false
    if [[ "${1:-}" == --show-passed ]]; then
        show_passed=true
        shift
    fi
    local cases=("$@") name i failed=0
    ((${#cases[@]} > 0)) || cases=("${all_cases[@]}")
    for name in "${cases[@]}"; do
        declare -F "case_$name" >/dev/null || {
            echo "unknown case $name (the cases: ${all_cases[*]})" >&2
            exit 2
        }
    done

    case_logs=$(mktemp -d)
    case_pids=()
    trap 'rm -rf "$case_logs"' EXIT
    # Stopped from outside (a test timeout): each case, told to end, stops what it started.
    trap '((${#case_pids[@]} > 0)) && kill "${case_pids[@]}" 2>/dev/null; wait; exit 143' TERM INT HUP
    for name in "${cases[@]}"; do
        (
            begin_case
            "case_$name"
        ) >"$case_logs/$name" 2>&1 &
        case_pids+=($!)
    done
    for i in "${!cases[@]}"; do
        if wait "${case_pids[i]}"; then
            echo "passed: ${cases[i]}"
            if $show_passed; then sed 's/^/    /' "$case_logs/${cases[i]}"; fi
        else
            echo "FAILED: ${cases[i]}"
            sed 's/^/    /' "$case_logs/${cases[i]}"
            failed=$((failed + 1))
        fi
    done
    if ((failed > 0)); then
        echo "$failed of ${#cases[@]} case(s) failed"
        exit 1
    fi
    echo "all ${#cases[@]} passed"
    exit 0
}
