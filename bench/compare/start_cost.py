#!/usr/bin/env python3
"""What starting qx2 costs, two builds side by side: the shared libraries each kind of run loads
and the wall time of `qx2 --help`.

    bench/compare/start_cost.py BEFORE/qx2 AFTER/qx2 [--runs 200]

The libraries are counted from the dynamic loader's own report (LD_DEBUG=libs, one "calling
init" a library) for --help, a headless script, a terminal (in tmux on a private socket, stopped
after a second) and a window wanted on a display that cannot be opened (which loads all the
window needs, then gives up). The --help runs (a shell loop) alternate between the builds in
rounds, timed with the monotonic clock; the table gives milliseconds a run and AFTER/BEFORE.
"""

import argparse
import glob
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCRIPT = "wait 1s\nkey Alt+E\n"


def loaded_libraries(qx2, args, work, tty=False, display=None):
    """The names of the libraries the loader started for `qx2 args`, in its order."""
    out = os.path.join(work, "ld")
    for old in glob.glob(out + ".*"):
        os.remove(old)
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    env.update(HOME=work, XDG_CONFIG_HOME=os.path.join(work, "config"),
               XDG_STATE_HOME=os.path.join(work, "state"))
    loader = {"LD_DEBUG": "libs", "LD_DEBUG_OUTPUT": out}
    if display:
        env["DISPLAY"] = display
    if tty:
        socket = f"qx2start-{os.getpid()}"
        pid_file = os.path.join(work, "pid")
        # The loader's report is asked of qx2 alone, not of tmux.
        command = (f"echo $$ > {pid_file}; exec env LD_DEBUG=libs LD_DEBUG_OUTPUT={out} "
                   f"{qx2} {' '.join(args)}")
        subprocess.run(["tmux", "-L", socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", "25", command], env=env, check=True, cwd=work)
        time.sleep(1.0)
        with open(pid_file) as f:
            pid = int(f.read())
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass  # it ended by itself
        time.sleep(0.2)
        subprocess.run(["tmux", "-L", socket, "kill-server"], env=env, capture_output=True)
    else:
        subprocess.run([qx2, *args], env={**env, **loader}, cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    names = []
    for path in sorted(glob.glob(out + ".*")):
        with open(path, errors="replace") as f:
            for line in f:
                if "calling init:" in line:
                    names.append(os.path.basename(line.split("calling init:")[1].strip()))
    return names


def help_times(builds, runs, rounds=10):
    """Seconds of all --help runs of each build, alternating in `rounds` rounds."""
    total = [0.0] * len(builds)
    per_round = max(1, runs // rounds)
    for _ in range(rounds):
        for i, qx2 in enumerate(builds):
            # A shell loop, so that what is timed is mostly qx2's own start and exit.
            start = time.monotonic_ns()
            subprocess.run(["sh", "-c", 'i=0; while [ "$i" -lt "$1" ]; do "$0" --help >/dev/null || '
                            'exit 1; i=$((i + 1)); done', qx2, str(per_round)], check=True)
            total[i] += (time.monotonic_ns() - start) / 1e9
    return total, per_round * rounds


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--runs", type=int, default=200, help="--help runs of each build")
    args = parser.parse_args()
    builds = [os.path.abspath(args.before), os.path.abspath(args.after)]
    if not shutil.which("tmux"):
        sys.exit("start_cost.py needs tmux")

    kinds = [("--help", ["--help"], {}),
             ("--headless script", ["--headless", "--script=script.txt"], {}),
             ("--terminal", ["--terminal"], {"tty": True}),
             ("--window, display unusable", ["--window"], {"display": ":qx2-none"})]
    print(f"{'libraries loaded':28} {'before':>8} {'after':>8}")
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "script.txt"), "w") as f:
            f.write(SCRIPT)
        for name, run_args, how in kinds:
            counts = []
            sdl = []
            for qx2 in builds:
                names = loaded_libraries(qx2, run_args, work, **how)
                counts.append(len(names))
                sdl.append(any(n.startswith("libSDL2") for n in names))
            marks = ["*" if s else " " for s in sdl]
            print(f"{name:28} {counts[0]:>7}{marks[0]} {counts[1]:>7}{marks[1]}")
    print("(* : SDL among them)")

    total, runs = help_times(builds, args.runs)
    before, after = (t / runs * 1000 for t in total)
    print(f"\nqx2 --help, {runs} runs each, interleaved in rounds:")
    print(f"  before {before:.2f} ms a run, after {after:.2f} ms a run, after/before {after / before:.2f}")


if __name__ == "__main__":
    main()
