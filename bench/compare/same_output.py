#!/usr/bin/env python3
"""Whether two builds of qx2 give the same headless output.

Runs a set of headless scripts (the start-up, the menus, an article with its save and print, the
pictures, the exit, films) on every adapter with each qx2 given, and compares what the runs
leave: every file (shots, text and DAC dumps, saved articles, print jobs, film frames), standard
output, standard error and the exit status. Shots and dumps must be the same bytes; film frames
whose bytes differ are decoded and must have the same pixels (a film may be packed differently).

    bench/compare/same_output.py BEFORE/qx2 AFTER/qx2

Prints each difference and ends with status 1 when there is one.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ADAPTERS = ["vga", "vga-mono", "ega", "mcga", "cga", "mda"]


def startup():
    # Through the prompt and the fades, a shot every 150 ms.
    lines = []
    for i in range(30):
        lines += [f"shot start{i:02}.png", "wait 150ms"]
    return "\n".join(lines + ["screen start.txt", "dac start.dac", "key Alt+E", "wait 3s"]) + "\n"


def menus():
    lines = ["wait 5s"]
    for n, key in enumerate(["Alt+I", "Right", "Right", "Right", "Right", "Left", "Down", "Up"]):
        lines += [f"key {key}", "wait 400ms", f"shot menu{n}.png", f"screen menu{n}.txt"]
    lines += ["key Esc", "wait 300ms", "shot closed.png", "key Alt+E", "wait 400ms",
              "shot leaving.png", "key Enter", "wait 3s", "screen end.txt"]
    return "\n".join(lines) + "\n"


def article():
    lines = ["wait 4s", "key Alt+A", "wait 500ms", "key Enter", "wait 2s", "shot a0.png"]
    for n, key in enumerate(["Down", "Down", "PgDn", "PgDn", "End", "Up", "Home"]):
        lines += [f"key {key}", "wait 200ms", f"screen a{n + 1}.txt", f"shot a{n + 1}.png"]
    lines += ["key F1", "wait 300ms", "shot save.png", "type SAVED.TXT", "key Enter", "wait 500ms",
              "key F2", "wait 300ms", "shot print.png", "key Space", "wait 1s", "shot printed.png",
              "key Esc", "wait 1s", "key Alt+E", "wait 500ms", "key Enter", "wait 3s"]
    return "\n".join(lines) + "\n"


def pictures():
    lines = ["wait 4s", "key Alt+G", "wait 500ms", "key Enter", "record wipe 20ms", "wait 2s",
             "record off", "shot picture.png", "dac picture.dac", "key Space", "wait 1s",
             "key Down", "key Enter", "wait 3s", "shot second.png", "key Esc", "wait 1s",
             "shot back.png", "key Alt+E", "wait 500ms", "key Enter", "wait 3s"]
    return "\n".join(lines) + "\n"


def film():
    lines = ["record film 14ms", "wait 4s", "key Alt+A", "wait 1s", "key Enter", "wait 2s",
             "key PgDn", "wait 1s", "key Esc", "wait 1s", "record off", "key Alt+E", "wait 500ms",
             "record leave 50ms", "key Enter", "wait 3s"]
    return "\n".join(lines) + "\n"


def runs():
    """(name, script, extra options) of every run."""
    for adapter in ADAPTERS:
        for name, make in [("startup", startup), ("menus", menus), ("article", article)]:
            yield f"{adapter}-{name}", make(), [f"--adapter={adapter}"]
    for adapter in ["vga", "mcga"]:
        yield f"{adapter}-pictures", pictures(), [f"--adapter={adapter}"]
    yield "vga-film", film(), []
    yield "novga-startup", startup(), ["--", "/novga"]
    yield "nomouse-menus", menus(), ["--no-mouse"]


def run(qx2, name, script, options, directory):
    os.makedirs(directory)
    with open(os.path.join(directory, "script.in"), "w") as f:
        f.write(script)
    printer = os.path.join(directory, "printer.out")
    host_options = [o for o in options if o != "--" and not o.startswith("/")]
    program_args = options[options.index("--"):] if "--" in options else []
    command = [qx2, "--headless", "--script=script.in", f"--printer={printer}", *host_options,
               *program_args]
    out = subprocess.run(command, cwd=directory, capture_output=True, timeout=600)
    with open(os.path.join(directory, "status.out"), "wb") as f:
        f.write(b"status %d\n--- stdout\n" % out.returncode + out.stdout + b"\n--- stderr\n" +
                out.stderr)


def png_pixels(path):
    """The size and the pixels (RGB bytes) of a PNG, whatever its colour type and packing."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, palette = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
    if depth != 8 or interlace or colour not in (2, 3):
        raise ValueError(f"unexpected PNG kind (depth {depth}, colour {colour})")
    channels = 3 if colour == 2 else 1
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 255
            elif kind == 2:
                row[i] = (row[i] + up) & 255
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                row[i] = (row[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(row))
        previous = row
    pixels = b"".join(rows)
    if colour == 3:
        pixels = b"".join(palette[3 * i:3 * i + 3] for i in pixels)
    return width, height, pixels


def files(directory):
    found = {}
    for root, _, names in os.walk(directory):
        for name in names:
            path = os.path.join(root, name)
            found[os.path.relpath(path, directory)] = path
    return found


def is_film_frame(relative):
    return relative.endswith(".png") and relative.split("/")[-1][:4] in ("film", "wipe", "leav")


def compare(before_dir, after_dir):
    problems = []
    before, after = files(before_dir), files(after_dir)
    for name in sorted(set(before) | set(after)):
        if name not in after:
            problems.append(f"{name}: only before")
            continue
        if name not in before:
            problems.append(f"{name}: only after")
            continue
        with open(before[name], "rb") as a, open(after[name], "rb") as b:
            if a.read() == b.read():
                continue
        if is_film_frame(name):
            try:
                if png_pixels(before[name]) == png_pixels(after[name]):
                    continue
            except ValueError as error:
                problems.append(f"{name}: {error}")
                continue
        problems.append(f"{name}: differs")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("before")
    parser.add_argument("after")
    parser.add_argument("--keep", help="leave the runs' files in this directory")
    args = parser.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix="qx2-same-")
    count, different = 0, 0
    try:
        for name, script, options in runs():
            count += 1
            run(os.path.abspath(args.before), name, script, options, os.path.join(work, "before", name))
            run(os.path.abspath(args.after), name, script, options, os.path.join(work, "after", name))
            problems = compare(os.path.join(work, "before", name), os.path.join(work, "after", name))
            frames = len([f for f in files(os.path.join(work, "after", name)) if f.endswith(".png")])
            if problems:
                different += 1
                print(f"{name}: {len(problems)} difference(s)")
                for problem in problems[:20]:
                    print("  " + problem)
            else:
                print(f"{name}: same ({frames} pictures)")
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print(f"{count - different} of {count} runs the same")
    return 1 if different else 0


if __name__ == "__main__":
    sys.exit(main())
