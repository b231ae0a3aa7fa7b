#!/usr/bin/env python3
"""qx2 side by side with a DOS PC emulator running a program that waits the way ours does.

Measures, in interleaved rounds, and prints the median of each with the goal:
  - idle CPU (share of one core, from /proc/PID/stat) of the window and the terminal at the
    menus, in a pull-down, in an article, in the save dialog and at the printer prompt, and of
    the emulator waiting in bench/compare/waiter.asm;
  - exec to the first picture in a window (an X probe reading the screen) and to the first
    frame in a terminal (tmux);
  - peak RSS of the window and of the emulator (/usr/bin/time -v);
  - CPU time of the window from exec to the menus;
  - headless throughput (program time per wall time): a 60 s menu script whole, the start-up
    alone, scrolling an article line by line, recording at 14 ms;
  - scaling one whole picture to 1067x800 (qx2_bench);
  - with --callgrind, the instructions of the headless runs (load-independent).

Needs Xvfb, xdotool, tmux, /usr/bin/time; for the emulator's side dosbox and nasm (see
bench/README.md). Run from anywhere:  bench/compare/run.py --build build
"""

import argparse
import json
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLK_TCK = os.sysconf("SC_CLK_TCK")

# The states idle CPU is measured in, and the keys that lead there from the menus
# (xdotool names, tmux names).
STATES = [
    ("menus", [], []),
    ("pull-down open", ["alt+a"], ["M-a"]),
    ("article", ["alt+a", "Return"], ["M-a", "Enter"]),
    ("save dialog", ["alt+a", "Return", "F1"], ["M-a", "Enter", "F1"]),
    ("printer prompt", ["alt+a", "Return", "F2"], ["M-a", "Enter", "F2"]),
]

# Headless scripts. The start-up alone ends at the program's first wait for input (the script
# then ends, status 3); the others start the same way.
START = "wait 10ms\n"
MENU_SCRIPT = START + "wait 4s\n" + (
    "key Alt+A\nwait 2s\nkey Down\nwait 1s\nkey Esc\nwait 1s\nkey Right\nwait 2s\n" * 7
) + "wait 14s\n"
# Down and back up through the first article, line by line, several times over: long enough
# that its time stands out from the start-up's.
SCROLL_SCRIPT = START + "key Alt+A\nkey Enter\n" + ("key Down\n" * 300 + "key Up\n" * 300) * 4
RECORD_SCRIPT = START + "record frame 14ms\n" + (
    "key Alt+A\nwait 1s\nkey Enter\nwait 2s\nkey PgDn\nwait 1s\nkey Esc\nwait 1s\n"
) * 2 + "record off\n"


# The parts of a round; --only picks some of them.
PARTS = ["launch", "headless", "scaling", "idle"]


def stop_process(process):
    """Ends a process this script started: asked first, then killed if it does not go in 5 s."""
    if process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def log(*parts, sep=" "):
    print(*parts, sep=sep, file=sys.stderr, flush=True)


def cpu_seconds(pid):
    """User + system time of a process (all its threads, living and ended)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / CLK_TCK


def child_pid(pid, timeout=10.0):
    """The first child of `pid` (the program /usr/bin/time runs)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            with open(f"/proc/{pid}/task/{pid}/children") as f:
                children = f.read().split()
            if children:
                return int(children[0])
        except OSError:
            pass
        time.sleep(0.01)
    raise RuntimeError(f"process {pid} started no child")


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


class Xvfb:
    """A private X server on a display number it picks itself."""

    def __init__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
            pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()

    def env(self, base):
        env = dict(base)
        env["DISPLAY"] = self.display
        return env

    def stop(self):
        stop_process(self.process)


def xdotool(env, *args, check=True):
    return subprocess.run(["xdotool", *args], env=env, check=check, capture_output=True, text=True,
                          timeout=30).stdout


def focus(env, window_name):
    """Gives the keyboard to the window named so (there is no window manager to do it)."""
    window = xdotool(env, "search", "--sync", "--name", window_name).split()[0]
    xdotool(env, "windowfocus", window)
    return window


class Tmux:
    """A private tmux server (its own socket) running one 80x25 session."""

    count = 0

    def __init__(self, command, env):
        Tmux.count += 1
        self.socket = f"qx2bench-{os.getpid()}-{Tmux.count}"
        self.env = env
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "new-session", "-d", "-x", "80",
                        "-y", "25", "-s", "bench", command], env=env, check=True)
        subprocess.run(["tmux", "-L", self.socket, "set-option", "-g", "remain-on-exit", "on"],
                       env=env, check=True)

    def pane_pid(self):
        out = subprocess.run(["tmux", "-L", self.socket, "display-message", "-p", "-t", "bench",
                              "#{pane_pid}"], env=self.env, check=True, capture_output=True,
                             text=True).stdout
        return int(out.strip())

    def capture(self):
        return subprocess.run(["tmux", "-L", self.socket, "capture-pane", "-p", "-t", "bench"],
                              env=self.env, capture_output=True, text=True).stdout

    def keys(self, *keys):
        subprocess.run(["tmux", "-L", self.socket, "send-keys", "-t", "bench", *keys], env=self.env,
                       check=True)

    def stop(self):
        subprocess.run(["tmux", "-L", self.socket, "kill-server"], env=self.env,
                       capture_output=True)


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.qx2 = os.path.join(self.build, "qx2")
        self.probe = os.path.join(self.build, "bench", "qx2_first_picture")
        self.qx2_bench = os.path.join(self.build, "bench", "qx2_bench")
        self.work = tempfile.mkdtemp(prefix="qx2-compare-")
        # The emulator writes its configuration under $HOME: give it one of its own.
        self.home = os.path.join(self.work, "home")
        os.makedirs(self.home)
        self.base_env = {k: v for k, v in os.environ.items()
                         if k not in ("DISPLAY", "WAYLAND_DISPLAY", "TMUX")}
        self.base_env["HOME"] = self.home
        self.emulator = None
        if not args.no_emulator and shutil.which("dosbox") and shutil.which("nasm"):
            self.waiter = os.path.join(self.work, "WAITER.COM")
            subprocess.run(["nasm", "-f", "bin", "-o", self.waiter,
                            os.path.join(HERE, "waiter.asm")], check=True)
            self.emulator = shutil.which("dosbox")
        elif not args.no_emulator:
            log("dosbox or nasm is not installed: the emulator's column stays empty")
        self.emulator_log = os.path.join(self.work, "emulator.log")
        self.results = {}  # measure -> list of values (one per round)
        self.started = []  # processes this run started and must end

    def add(self, key, value):
        self.results.setdefault(key, []).append(value)

    def cleanup(self):
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.work, ignore_errors=True)

    # ---- Idle CPU, start-up CPU and peak RSS.

    def idle_round(self):
        servers = []
        window_sessions = []
        terminal_sessions = []
        emulator_session = None
        seconds = self.args.idle_seconds
        try:
            # Window sessions, each on its own X server. The menus one runs under /usr/bin/time
            # for the peak RSS and ends through the program's own exit.
            for name, xkeys, _ in STATES:
                server = Xvfb()
                servers.append(server)
                env = server.env(self.base_env)
                command = [self.qx2, "--window"]
                rss_file = None
                if name == "menus":
                    rss_file = os.path.join(self.work, "window.rss")
                    command = ["/usr/bin/time", "-v", "-o", rss_file] + command
                process = subprocess.Popen(command, env=env, cwd=self.work,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                self.started.append(process)
                pid = child_pid(process.pid) if rss_file else process.pid
                window_sessions.append((name, xkeys, env, process, pid, rss_file, time.monotonic()))
            if self.emulator:
                server = Xvfb()
                servers.append(server)
                env = server.env(self.base_env)
                rss_file = os.path.join(self.work, "emulator.rss")
                with open(self.emulator_log, "a") as emulator_log:
                    process = subprocess.Popen(["/usr/bin/time", "-v", "-o", rss_file,
                                                self.emulator, self.waiter, "-exit"], env=env,
                                               cwd=self.work, stdout=emulator_log,
                                               stderr=subprocess.STDOUT)
                self.started.append(process)
                emulator_session = (env, process, child_pid(process.pid), rss_file)
            for name, _, tkeys in STATES:
                tmux = Tmux(f"exec {self.qx2} --terminal", self.base_env)
                terminal_sessions.append((name, tkeys, tmux, tmux.pane_pid()))

            # Let the start-up run its course, then go to each state, a key at a time with
            # room for the transitions between.
            time.sleep(self.args.startup_seconds)
            for name, xkeys, env, process, pid, rss_file, launched in window_sessions:
                if name == "menus":
                    self.add("startup cpu window", cpu_seconds(pid))
                focus(env, "Hollow Lantern")
            longest = max(len(keys) for _, keys, _ in STATES)
            for step in range(longest):
                for name, xkeys, env, *_ in window_sessions:
                    if step < len(xkeys):
                        xdotool(env, "key", xkeys[step])
                for name, tkeys, tmux, pid in terminal_sessions:
                    if step < len(tkeys):
                        tmux.keys(tkeys[step])
                time.sleep(1.5)
            if emulator_session:
                try:
                    focus(emulator_session[0], "DOSBox")
                except subprocess.SubprocessError:
                    self.emulator_failed(emulator_session[1], "showed no window")
                    emulator_session = None
            time.sleep(2.0)

            # One measuring stretch for all at once.
            pids = [("window " + s[0], s[4]) for s in window_sessions]
            pids += [("terminal " + s[0], s[3]) for s in terminal_sessions]
            if emulator_session:
                pids.append(("emulator", emulator_session[2]))
            before = {key: cpu_seconds(pid) for key, pid in pids}
            start = time.monotonic()
            time.sleep(seconds)
            elapsed = time.monotonic() - start
            for key, pid in pids:
                self.add("idle " + key, 100.0 * (cpu_seconds(pid) - before[key]) / elapsed)

            # Peak RSS: the programs end by themselves.
            for name, xkeys, env, process, pid, rss_file, launched in window_sessions:
                if rss_file:
                    xdotool(env, "key", "alt+e")
                    self.add("rss window", self.read_rss(process, rss_file))
            if emulator_session:
                env, process, pid, rss_file = emulator_session
                xdotool(env, "key", "space")
                self.add("rss emulator", self.read_rss(process, rss_file))
        finally:
            for session in window_sessions:
                stop_process(session[3])
            if emulator_session and emulator_session[1].poll() is None:
                emulator_session[1].kill()
                emulator_session[1].wait()
            for session in terminal_sessions:
                session[2].stop()
            for server in servers:
                server.stop()

    def emulator_failed(self, process, what):
        state = "running" if process.poll() is None else f"ended with status {process.returncode}"
        with open(self.emulator_log, errors="replace") as f:
            tail = [line for line in f.read().splitlines() if not line.startswith("ALSA")][-5:]
        log(f"the emulator {what} ({state}); its last output:", *tail, sep="\n  ")
        if process.poll() is None:
            process.kill()
            process.wait()

    @staticmethod
    def read_rss(process, rss_file):
        try:
            process.wait(20)
        except subprocess.TimeoutExpired:
            log("a program did not end by itself; its peak RSS is not known")
            return None
        with open(rss_file) as f:
            match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
        return int(match.group(1)) / 1024 if match else None

    # ---- Launch.

    def launch_window(self, emulator):
        server = Xvfb()
        try:
            env = server.env(self.base_env)
            if emulator:
                # The program's own screen (its blue bar), behind the emulator's splash screen.
                command = [self.probe, "--colour=0000aa", "20", self.emulator, self.waiter, "-exit"]
            else:
                command = [self.probe, "20", self.qx2, "--window"]
            out = subprocess.run(command, env=env, cwd=self.work, capture_output=True, text=True,
                                 timeout=60)
            if out.returncode != 0:
                log("launch probe failed:", out.stderr.strip().splitlines()[-1:])
                return None
            return float(out.stdout.strip())
        finally:
            server.stop()

    def launch_terminal(self):
        stamp = os.path.join(self.work, "exec.stamp")
        if os.path.exists(stamp):
            os.remove(stamp)
        tmux = Tmux(f"date +%s%N > {stamp}; exec {self.qx2} --terminal", self.base_env)
        try:
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline:
                text = tmux.capture()
                seen = time.time_ns()
                if text.strip():
                    with open(stamp) as f:
                        started = int(f.read().strip())
                    return (seen - started) / 1e9
                time.sleep(0.002)
            log("the terminal showed nothing within 20 s")
            return None
        finally:
            tmux.stop()

    # ---- Headless.

    def headless(self, script_text, name, tool=None):
        directory = tempfile.mkdtemp(dir=self.work)
        script = os.path.join(directory, "script.txt")
        with open(script, "w") as f:
            f.write(script_text)
        env = dict(self.base_env)
        env["QX2_HEADLESS_STATS"] = "1"
        command = [self.qx2, "--headless", f"--script={script}"]
        if tool:
            command = tool + command
        start = time.perf_counter()
        out = subprocess.run(command, env=env, cwd=directory, capture_output=True, text=True)
        wall = time.perf_counter() - start
        shutil.rmtree(directory, ignore_errors=True)
        match = re.search(r"qx2 headless: ([0-9.]+) s of program time", out.stderr)
        if not match:
            raise RuntimeError(f"headless {name}: no program time in {out.stderr!r}")
        return float(match.group(1)), wall, out.stderr

    def headless_round(self, order):
        runs = {}
        scripts = {"start": START, "menus": MENU_SCRIPT, "scroll": SCROLL_SCRIPT, "record": RECORD_SCRIPT}
        for name in order:
            runs[name] = self.headless(scripts[name], name)
        start_program, start_wall = runs["start"][:2]
        self.add("headless start", start_program / start_wall)
        program, wall = runs["menus"][:2]
        self.add("headless menus", program / wall)
        for name in ("scroll", "record"):
            program, wall = runs[name][:2]
            # A difference within the noise of the start-up's own time measures nothing.
            if wall - start_wall > 0.002:
                self.add("headless " + name, (program - start_program) / (wall - start_wall))
        frames = (runs["record"][0] - start_program) / 0.014
        self.add("record ms per frame", 1000 * (runs["record"][1] - start_wall) / frames)

    def callgrind(self):
        results = {}
        scripts = [("start", START), ("menus", MENU_SCRIPT), ("scroll", SCROLL_SCRIPT)]
        if self.args.callgrind_record:
            scripts.append(("record", RECORD_SCRIPT))
        for name, text in scripts:
            out_file = os.path.join(self.work, f"callgrind.{name}")
            program, _, stderr = self.headless(
                text, name, ["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"])
            match = re.search(r"Collected : (\d+)", stderr)
            results[name] = (int(match.group(1)) if match else None, program)
        return results

    # ---- Scaling.

    def scaling(self):
        if not os.path.exists(self.qx2_bench):
            log(f"scaling not measured: {self.qx2_bench} is not built (QX2_BUILD_BENCH=ON)")
            return
        out = subprocess.run([self.qx2_bench, "--benchmark_filter=^(BM_FillArea|BM_ScaleSmooth)$",
                              "--benchmark_format=json"], capture_output=True, text=True)
        if out.returncode != 0:
            return
        found = {b["name"]: b["real_time"] / 1000.0 for b in json.loads(out.stdout)["benchmarks"]
                 if b.get("time_unit") == "us"}
        if "BM_ScaleSmooth" in found:
            self.add("scale smooth", found["BM_ScaleSmooth"])
        if "BM_FillArea" in found:
            self.add("scale fill baseline", found["BM_FillArea"])

    # ---- All of it.

    def run(self):
        load_before = os.getloadavg()
        for round_number in range(self.args.rounds):
            log(f"round {round_number + 1} of {self.args.rounds}")
            emulator_first = round_number % 2 == 1
            parts = self.args.only
            for _ in range(self.args.launches if "launch" in parts else 0):
                for emulator in ([True, False] if emulator_first else [False, True]):
                    if emulator and not self.emulator:
                        continue
                    self.add("launch window emulator" if emulator else "launch window",
                             self.launch_window(emulator))
                self.add("launch terminal", self.launch_terminal())
            if "headless" in parts:
                # A headless run takes milliseconds, so one run's wall time is at the mercy of
                # the machine's other work: each round runs every script several times.
                order = ["start", "menus", "scroll", "record"]
                for run_number in range(self.args.headless_runs):
                    shift = (round_number * self.args.headless_runs + run_number) % len(order)
                    self.headless_round(order[shift:] + order[:shift])
            if "scaling" in parts:
                self.scaling()
            if "idle" in parts:
                self.idle_round()
        callgrind = self.callgrind() if self.args.callgrind else None
        load_after = os.getloadavg()
        self.report(load_before, load_after, callgrind)

    def report(self, load_before, load_after, callgrind):
        def value(key):
            return median(self.results.get(key, []))

        rows = []

        def row(measure, qx2_key, emulator_key, goal, unit, fmt, lower_is_better=True):
            ours = value(qx2_key)
            theirs = value(emulator_key) if emulator_key else None
            rows.append((measure, ours, theirs, goal, unit, fmt, lower_is_better))

        for name, _, _ in STATES:
            goal = 0.3 if name in ("menus", "pull-down open") else None
            row(f"idle CPU, window, {name}", f"idle window {name}", "idle emulator", goal, "%", "{:.2f}")
        for name, _, _ in STATES:
            goal = 0.2 if name == "menus" else None
            row(f"idle CPU, terminal, {name}", f"idle terminal {name}", None, goal, "%", "{:.2f}")
        row("exec → first picture, window", "launch window", "launch window emulator", 0.08, " s", "{:.3f}")
        row("exec → first frame, terminal", "launch terminal", None, 0.05, " s", "{:.3f}")
        row("peak RSS, window", "rss window", "rss emulator", 20, " MB", "{:.1f}")
        row("headless, 60 s menu script, whole run", "headless menus", None, 2000, "×", "{:.0f}", False)
        row("headless, start-up alone", "headless start", None, None, "×", "{:.0f}", False)
        row("headless, scrolling an article line by line", "headless scroll", None, 1000, "×", "{:.0f}", False)
        row("headless, record at 14 ms", "headless record", None, 50, "×", "{:.1f}", False)
        row("headless, record: wall time per frame", "record ms per frame", None, None, " ms", "{:.2f}")
        row("window smooth scaling, one 1067x800 frame", "scale smooth", None, 0.5, " ms", "{:.2f}")
        row("  (baseline: filling the 1067x800 area)", "scale fill baseline", None, None, " ms", "{:.2f}")
        row("CPU from exec to the menus, window", "startup cpu window", None, 0.15, " CPU-s", "{:.2f}")

        def show(number, unit, fmt):
            return "—" if number is None else fmt.format(number) + unit

        print()
        print(f"qx2 {self.describe()} against {self.emulator_version()}; medians of "
              f"{self.args.rounds} interleaved rounds ({self.args.headless_runs} headless runs "
              f"of each script a round); idle over {self.args.idle_seconds:g} s")
        print(f"load average at start {load_before[0]:.1f}, at end {load_after[0]:.1f}, "
              f"{os.cpu_count()} cores")
        print()
        print("| measure | qx2 | emulator | emulator ÷ qx2 | goal | goal met |")
        print("|---|---|---|---|---|---|")
        for measure, ours, theirs, goal, unit, fmt, lower in rows:
            ratio = "—"
            if ours is not None and theirs is not None and ours > 0:
                ratio = f"{theirs / ours:.1f}×"
            goal_text, met = "—", "—"
            if goal is not None:
                goal_text = ("≤ " if lower else "≥ ") + fmt.format(goal) + unit
                if ours is not None:
                    met = "yes" if (ours <= goal if lower else ours >= goal) else "no"
            print(f"| {measure} | {show(ours, unit, fmt)} | {show(theirs, unit, fmt)} | {ratio} | "
                  f"{goal_text} | {met} |")
        if callgrind:
            print()
            print("Instructions (callgrind, one run each; independent of the machine's load):")
            print()
            print("| headless run | instructions | program time | instructions per program second |")
            print("|---|---|---|---|")
            for name, (instructions, program) in callgrind.items():
                per = f"{instructions / program:,.0f}" if instructions and program else "—"
                count = f"{instructions:,}" if instructions else "—"
                print(f"| {name} | {count} | {program:.3f} s | {per} |")
        print()
        print("Every round's values:")
        for key in sorted(self.results):
            values = ", ".join("—" if v is None else f"{v:.4g}" for v in self.results[key])
            print(f"  {key}: {values}")

    def describe(self):
        # The revision of the tree the build was made from, which need not be this script's.
        source = HERE
        try:
            with open(os.path.join(self.build, "CMakeCache.txt")) as cache:
                for line in cache:
                    if line.startswith("CMAKE_HOME_DIRECTORY:"):
                        source = line.split("=", 1)[1].strip()
                        break
        except OSError:
            pass
        out = subprocess.run(["git", "-C", source, "describe", "--always", "--dirty"],
                             capture_output=True, text=True)
        return out.stdout.strip() or f"(unknown revision of {source})"

    def emulator_version(self):
        if not self.emulator:
            return "no emulator"
        out = subprocess.run(["dpkg-query", "-W", "-f", "${Version}", "dosbox"], capture_output=True,
                             text=True)
        return f"dosbox {out.stdout.strip()}" if out.returncode == 0 else "dosbox"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="the build directory (default: build)")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--launches", type=int, default=2, help="launches of each kind a round")
    parser.add_argument("--idle-seconds", type=float, default=20.0)
    parser.add_argument("--headless-runs", type=int, default=10,
                        help="runs of each headless script a round (default: 10)")
    parser.add_argument("--startup-seconds", type=float, default=7.0,
                        help="time given to the start-up before the keys go in")
    parser.add_argument("--no-emulator", action="store_true")
    parser.add_argument("--callgrind", action="store_true", help="also count instructions")
    parser.add_argument("--callgrind-record", action="store_true",
                        help="with --callgrind, count the recording run too (slow)")
    parser.add_argument("--only", default=",".join(PARTS),
                        help="the parts to measure, comma-separated (default: all of "
                             + ", ".join(PARTS) + ")")
    args = parser.parse_args()
    args.only = set(args.only.split(","))
    unknown = args.only - set(PARTS)
    if unknown:
        parser.error("unknown part: " + ", ".join(sorted(unknown)))
    bench = Bench(args)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        bench.run()
    finally:
        bench.cleanup()


if __name__ == "__main__":
    main()
