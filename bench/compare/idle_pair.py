#!/usr/bin/env python3
"""Idle CPU of two builds of qx2, side by side in the same stretches.

Both builds run at once, in the window (each on an Xvfb of its own) and in the terminal (each in
a tmux of its own), in every state run.py measures: the menus, a pull-down, an article, the save
dialog, the printer prompt. After the start-up and the keys, one stretch measures them all
together, so the machine's load weighs on both alike; rounds alternate which build starts
first. CPU is read from /proc/PID/task/*/schedstat (nanoseconds, where /proc/PID/stat counts
in 10 ms ticks), wakes from the context switches in /proc/PID/status.

    bench/compare/idle_pair.py BEFORE/qx2 AFTER/qx2 [--rounds 3] [--seconds 60]
                               [--front window|terminal]

Needs Xvfb, xdotool and tmux.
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import STATES, Tmux, Xvfb, focus, log, median, stop_process, xdotool  # noqa: E402


def cpu_ns(pid):
    """CPU time of all of a process's threads, in nanoseconds."""
    total = 0
    for path in glob.glob(f"/proc/{pid}/task/*/schedstat"):
        try:
            with open(path) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass  # a thread that just ended
    return total


def switches(pid):
    with open(f"/proc/{pid}/status") as f:
        return sum(int(line.split()[1]) for line in f if "ctxt_switches" in line)


class Round:
    def __init__(self, builds, base_env, work, startup_seconds, fronts):
        self.builds = builds
        self.fronts = fronts
        self.base_env = base_env
        self.work = work
        self.startup_seconds = startup_seconds
        self.servers, self.processes, self.sessions = [], [], []
        self.windows = []    # (label, state, xkeys, env, pid)
        self.terminals = []  # (label, state, tkeys, tmux, pid)

    def start(self):
        for label, qx2 in self.builds:
            for name, xkeys, _ in STATES if "window" in self.fronts else []:
                server = Xvfb()
                self.servers.append(server)
                env = server.env(self.base_env)
                process = subprocess.Popen([qx2, "--window"], env=env, cwd=self.work,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.processes.append(process)
                self.windows.append((label, name, xkeys, env, process.pid))
            for name, _, tkeys in STATES if "terminal" in self.fronts else []:
                tmux = Tmux(f"exec {qx2} --terminal", self.base_env)
                self.sessions.append(tmux)
                self.terminals.append((label, name, tkeys, tmux, tmux.pane_pid()))

    def go_to_states(self):
        time.sleep(self.startup_seconds)
        for _, _, _, env, _ in self.windows:
            focus(env, "Hollow Lantern")
        for step in range(max(len(keys) for _, keys, _ in STATES)):
            for _, _, xkeys, env, _ in self.windows:
                if step < len(xkeys):
                    xdotool(env, "key", xkeys[step])
            for _, _, tkeys, tmux, _ in self.terminals:
                if step < len(tkeys):
                    tmux.keys(tkeys[step])
            time.sleep(1.5)
        time.sleep(2.0)

    def measure(self, seconds):
        pids = [(label, "window", name, pid) for label, name, _, _, pid in self.windows]
        pids += [(label, "terminal", name, pid) for label, name, _, _, pid in self.terminals]
        before = {key: (cpu_ns(key[3]), switches(key[3])) for key in pids}
        start = time.monotonic()
        time.sleep(seconds)
        elapsed = time.monotonic() - start
        results = {}
        for key in pids:
            cpu0, switches0 = before[key]
            results[key[:3]] = (100.0 * (cpu_ns(key[3]) - cpu0) / 1e9 / elapsed,
                                (switches(key[3]) - switches0) / elapsed)
        return results

    def stop(self):
        for process in self.processes:
            stop_process(process)
        for tmux in self.sessions:
            tmux.stop()
        for server in self.servers:
            server.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before", help="the first build's qx2")
    parser.add_argument("after", help="the second build's qx2")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=float, default=60.0, help="the measuring stretch")
    parser.add_argument("--startup-seconds", type=float, default=7.0)
    parser.add_argument("--front", choices=["window", "terminal"],
                        help="measure only this front end (both when not given)")
    args = parser.parse_args()
    fronts = [args.front] if args.front else ["window", "terminal"]
    tools = {"window": ("Xvfb", "xdotool"), "terminal": ("tmux",)}
    for tool in (tool for front in fronts for tool in tools[front]):
        if not shutil.which(tool):
            parser.error(f"{tool} is not installed")
    builds = [("before", os.path.abspath(args.before)), ("after", os.path.abspath(args.after))]
    work = tempfile.mkdtemp(prefix="qx2-idle-pair-")
    home = os.path.join(work, "home")
    os.makedirs(home)
    base_env = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
    base_env["HOME"] = home
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    collected = {}
    load_before = os.getloadavg()[0]
    try:
        for number in range(args.rounds):
            log(f"round {number + 1} of {args.rounds}")
            order = builds if number % 2 == 0 else builds[::-1]
            one = Round(order, base_env, work, args.startup_seconds, fronts)
            try:
                one.start()
                one.go_to_states()
                for key, value in one.measure(args.seconds).items():
                    collected.setdefault(key, []).append(value)
            finally:
                one.stop()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    load_after = os.getloadavg()[0]

    print(f"idle CPU (% of a core) and wakes (context switches a second), medians of "
          f"{args.rounds} rounds of {args.seconds:g} s, both builds at once")
    print(f"before: {builds[0][1]}\nafter:  {builds[1][1]}")
    print(f"load average at start {load_before:.1f}, at end {load_after:.1f}\n")
    print("| front end | state | before | after | after ÷ before | wakes/s before | wakes/s after |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for front in fronts:
        for name, _, _ in STATES:
            cpu = {label: median([v[0] for v in collected.get((label, front, name), [])])
                   for label, _ in builds}
            wakes = {label: median([v[1] for v in collected.get((label, front, name), [])])
                     for label, _ in builds}
            ratio = cpu["after"] / cpu["before"] if cpu["before"] else float("nan")
            print(f"| {front} | {name} | {cpu['before']:.3f}% | {cpu['after']:.3f}% | "
                  f"{ratio:.2f} | {wakes['before']:.1f} | {wakes['after']:.1f} |")
    print("\nEvery round:")
    for (label, front, name), values in sorted(collected.items()):
        print(f"  {label} {front} {name}: " + ", ".join(f"{v[0]:.3f}%" for v in values))


if __name__ == "__main__":
    main()
