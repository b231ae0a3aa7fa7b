#!/usr/bin/env python3
"""Draws the issue's two 80x25 text-mode screens and writes them as BIN images.

    tools/screens/make_screens.py [--out content/screens] [--png DIR]

The BIN files (4000 bytes: character, attribute, row by row) are the editable sources that the
content build compiles in; this script is how they were drawn. --png also renders both with the
8x16 console font so they can be looked at without running the program.
"""

import argparse
import gzip
import os
import struct
import zlib

COLS, ROWS = 80, 25

# Code page 437 characters used below.
LOWER_HALF, UPPER_HALF, FULL = 0xDC, 0xDF, 0xDB
LEFT_HALF, RIGHT_HALF = 0xDD, 0xDE
LIGHT, MEDIUM, DARK = 0xB0, 0xB1, 0xB2


class Screen:
    def __init__(self, char=0x20, attr=0x07):
        self.cells = [[(char, attr) for _ in range(COLS)] for _ in range(ROWS)]

    def put(self, row, col, char, attr):
        if 0 <= row < ROWS and 0 <= col < COLS:
            self.cells[row][col] = (char, attr)

    def fill(self, row, first, last, char, attr):
        for col in range(first, last + 1):
            self.put(row, col, char, attr)

    def text(self, row, col, s, attr):
        for i, ch in enumerate(s.encode("cp437")):
            self.put(row, col + i, ch, attr)

    def data(self):
        return bytes(b for row in self.cells for cell in row for b in cell)


# ---------------------------------------------------------------------------------------------
# The main screen

BAR_LABELS = [(0, " Info ", 1), (7, " Articles ", 1), (18, " Interviews ", 2),
              (31, " Viruses ", 1), (41, " VGA Art ", 2), (74, " Exit ", 1)]

# Colours of the logo, as the 16 text-mode colours.
BLACK, RED, LGREY, DGREY, BRED, WHITE = 0, 4, 7, 8, 12, 15

# Which attribute shows a cell whose upper and lower halves have two colours, and with which
# half block. Only the pairs our palette allows are here.
PAIRS = {
    (WHITE, BLACK): 0x0F, (WHITE, LGREY): 0x7F, (DGREY, BLACK): 0x08, (RED, BLACK): 0x04,
    (DGREY, LGREY): 0x78, (LGREY, BLACK): 0x07, (BRED, BLACK): 0x0C, (BRED, RED): 0x4C,
    (RED, LGREY): 0x74,
}
SOLID = {BLACK: (0x20, 0x07), WHITE: (FULL, 0x0F), LGREY: (FULL, 0x07), DGREY: (FULL, 0x08),
         RED: (FULL, 0x04), BRED: (FULL, 0x0C)}

# A 5x7 block font for the few shapes the logo needs.
FONT = {
    "H": ["X...X", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "O": [".XXX.", "X...X", "X...X", "X...X", "X...X", "X...X", ".XXX."],
    "L": ["X....", "X....", "X....", "X....", "X....", "X....", "XXXXX"],
    "W": ["X...X", "X...X", "X...X", "X.X.X", "X.X.X", "XX.XX", "X...X"],
    "A": [".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"],
    "N": ["X...X", "XX..X", "X.X.X", "X..XX", "X...X", "X...X", "X...X"],
    "T": ["XXXXX", "..X..", "..X..", "..X..", "..X..", "..X..", "..X.."],
    "E": ["XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"],
    "R": ["XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"],
    "#": [".X.X.", ".X.X.", "XXXXX", ".X.X.", "XXXXX", ".X.X.", ".X.X."],
    "2": [".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"],
    " ": ["....."] * 7,
}


class Pixels:
    """The logo rows at twice the vertical resolution: two pixels per cell, one per half."""

    def __init__(self, rows):
        self.height = rows * 2
        self.px = [[BLACK] * COLS for _ in range(self.height)]

    def set(self, x, y, colour):
        if 0 <= x < COLS and 0 <= y < self.height:
            self.px[y][x] = colour

    def get(self, x, y):
        if 0 <= x < COLS and 0 <= y < self.height:
            return self.px[y][x]
        return BLACK

    def hline(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1):
            self.set(x, y, colour)

    def word(self, x, y, s, colours):
        """Draws `s` in the block font; colours[i] paints the glyphs' pixel row i."""
        for ch in s:
            for gy, line in enumerate(FONT[ch]):
                for gx, bit in enumerate(line):
                    if bit == "X":
                        self.set(x + gx, y + gy, colours[gy])
            x += 6

    def cell(self, x, row):
        top, bottom = self.px[2 * row][x], self.px[2 * row + 1][x]
        if top == bottom:
            return SOLID[top]
        if (top, bottom) in PAIRS:
            return UPPER_HALF, PAIRS[(top, bottom)]
        if (bottom, top) in PAIRS:
            return LOWER_HALF, PAIRS[(bottom, top)]
        raise ValueError(f"no attribute shows {top} over {bottom} at column {x}, row {row}")


def word_width(s):
    return len(s) * 6 - 1


def draw_lantern(p, cx):
    """A storm lantern hanging from its ring, centred on column cx."""
    # Ring and hook.
    p.hline(cx - 2, cx + 2, 0, LGREY)
    p.set(cx - 3, 1, LGREY); p.set(cx + 3, 1, LGREY)
    p.set(cx - 3, 2, LGREY); p.set(cx + 3, 2, LGREY)
    p.hline(cx - 2, cx + 2, 3, DGREY)
    p.set(cx, 4, DGREY); p.set(cx, 5, DGREY)
    # Cap: a stepped roof with a bright edge.
    p.hline(cx - 1, cx + 1, 6, LGREY)
    p.hline(cx - 3, cx + 3, 7, LGREY)
    p.hline(cx - 5, cx + 5, 8, WHITE)
    p.hline(cx - 7, cx + 7, 9, LGREY)
    p.hline(cx - 8, cx + 8, 10, DGREY)
    p.hline(cx - 8, cx + 8, 11, DGREY)
    # The glass between four posts, the flame in the middle.
    for y in range(12, 30):
        for x in (cx - 8, cx + 8):
            p.set(x, y, LGREY)
        for x in (cx - 7, cx + 7):
            p.set(x, y, DGREY)
    flame = [  # from its tip down; r red, R bright red, W white
        "..R..", "..R..", "..R..", ".rRr.", ".RWR.", ".RWR.", "rRWRr", "rRWRr", "rRRRr", ".rrr.",
    ]
    colours = {"r": RED, "R": BRED, "W": WHITE}
    for i, line in enumerate(flame):
        for j, ch in enumerate(line):
            if ch in colours:
                p.set(cx - 2 + j, 14 + i, colours[ch])
    # Wick and burner.
    p.set(cx, 24, DGREY); p.set(cx, 25, DGREY)
    p.hline(cx - 3, cx + 3, 26, LGREY)
    p.hline(cx - 3, cx + 3, 27, DGREY)
    # Bottom band, base and feet.
    p.hline(cx - 8, cx + 8, 30, DGREY)
    p.hline(cx - 9, cx + 9, 31, LGREY)
    p.hline(cx - 9, cx + 9, 32, WHITE)
    p.hline(cx - 9, cx + 9, 33, LGREY)
    p.hline(cx - 8, cx + 8, 34, DGREY)
    for x in (cx - 7, cx - 6, cx + 6, cx + 7):
        p.set(x, 35, DGREY)


def glow(screen, cx, cy, inside):
    """Lights the dark cells of the glass with red shading, densest near the flame."""
    for row in range(ROWS):
        for col in range(COLS):
            char, attr = screen.cells[row][col]
            if char != 0x20:
                continue
            dx, dy = (col - cx) / 2.0, row - cy
            d = (dx * dx + dy * dy) ** 0.5
            is_inside = inside(row, col)
            if is_inside and d < 2.6:
                screen.put(row, col, MEDIUM, 0x04)
            elif is_inside and d < 4.6:
                screen.put(row, col, LIGHT, 0x04)


def main_screen():
    s = Screen()
    s.fill(0, 0, 79, LOWER_HALF, 0x08)
    s.fill(0, 26, 46, 0x20, 0x0F)
    s.fill(1, 0, 79, 0x20, 0x9F)
    for col, label, hot in BAR_LABELS:
        s.text(1, col, label, 0x9F)
        s.put(1, col + hot, ord(label[hot]), 0x9E)
    s.put(1, 0, 0x20, 0x18)
    s.fill(2, 0, 79, UPPER_HALF, 0x08)

    top, bottom = 3, 21
    p = Pixels(bottom - top + 1)
    lantern_x = 15
    draw_lantern(p, lantern_x)
    fade = [WHITE, WHITE, WHITE, WHITE, LGREY, LGREY, LGREY]
    right = (34, 78)
    centre = (right[0] + right[1]) // 2
    p.word(centre - word_width("HOLLOW") // 2, 3, "HOLLOW", fade)
    p.word(centre - word_width("LANTERN") // 2, 14, "LANTERN", fade)
    p.word(centre - word_width("#2") // 2, 26, "#2", [BRED] * 4 + [RED] * 3)
    # A rule under each word, fading out to both sides.
    for y in (12, 23):
        for x in range(right[0], right[1] + 1):
            edge = min(x - right[0], right[1] - x)
            p.set(x, y, DGREY if edge < 8 else LGREY)
    for row in range(bottom - top + 1):
        for col in range(COLS):
            s.put(top + row, col, *p.cell(col, row))

    # The lantern's light: shading inside the glass and a faint ring of it outside.
    def inside_glass(row, col):
        return 9 <= row <= 16 and lantern_x - 6 <= col <= lantern_x + 6

    glow(s, lantern_x, 3 + 9, inside_glass)
    # Letters cast a dotted shadow down and to the right.
    for row in range(top, bottom + 1):
        for col in range(right[0], COLS):
            char, attr = s.cells[row][col]
            if char == 0x20 and col > 0 and row > top:
                above_left = s.cells[row - 1][col - 1]
                if above_left[0] in (FULL, UPPER_HALF, LOWER_HALF) and above_left[1] == 0x0F:
                    s.put(row, col, LIGHT, 0x08)

    s.fill(22, 0, 79, LOWER_HALF, 0x08)
    s.fill(23, 0, 79, FULL, 0x09)
    for i, ch in enumerate((LIGHT, MEDIUM, DARK)):
        s.put(23, 18 + i, ch, 0x91)
    s.fill(23, 21, 55, FULL, 0x01)
    for i, ch in enumerate((DARK, MEDIUM, LIGHT)):
        s.put(23, 56 + i, ch, 0x91)
    s.fill(24, 0, 79, UPPER_HALF, 0x08)
    return s


# ---------------------------------------------------------------------------------------------
# The reader screen

FRAME = 0x07        # the frame's lines
RULE = 0x08         # the decorated line beside the text, dark grey like the main screen's bars
LABEL = 0x07
TEXT_AREA = 0x09

# Codes 208-216 are the mouse pointer's: on EGA and VGA their glyphs are redrawn as the arrow, so
# a screen cannot use them. Among them is the only junction of a single divider with a double
# line, so the dividers are double lines like the frame they meet.
POINTER_CODES = range(0xD0, 0xD9)
DOUBLE_DOWN, DOUBLE_UP, DOUBLE_CROSS, DOUBLE_VERTICAL = 0xCB, 0xCA, 0xCE, 0xBA


def reader_screen():
    s = Screen(0x20, 0x07)
    # Frame: double lines round the screen, a header row, a footer row.
    for row in (0, 2, 22, 24):
        s.fill(row, 1, 78, 0xCD, FRAME)
    for row in range(1, 24):
        s.put(row, 0, 0xBA, FRAME)
        s.put(row, 79, 0xBA, FRAME)
    s.put(0, 0, 0xC9, FRAME); s.put(0, 79, 0xBB, FRAME)
    s.put(24, 0, 0xC8, FRAME); s.put(24, 79, 0xBC, FRAME)
    for row in (2, 22):
        s.put(row, 0, 0xCC, FRAME)
        s.put(row, 79, 0xB9, FRAME)

    # Header: "Article :" and "Writer :", the dividers, the line-number field left blank.
    s.text(1, 3, "Article :", LABEL)
    s.text(1, 39, "Writer :", LABEL)
    for col in (36, 69):
        s.put(0, col, DOUBLE_DOWN, FRAME)
        s.put(1, col, DOUBLE_VERTICAL, FRAME)
        s.put(2, col, DOUBLE_UP, FRAME)
    s.put(1, 78, 0x20, 0x07)

    # The text window, the decorated line beside it and the scroll bar.
    for row in range(3, 22):
        s.fill(row, 1, 76, 0x20, TEXT_AREA)
    s.put(2, 77, DOUBLE_DOWN, FRAME)
    s.put(22, 77, DOUBLE_UP, FRAME)
    for row in range(3, 22):
        s.put(row, 77, DOUBLE_VERTICAL if row % 4 else DOUBLE_CROSS,
              FRAME if row % 4 == 0 else RULE)
    s.put(3, 78, 0x1E, 0x0C)
    for row in range(4, 21):
        s.put(row, 78, LIGHT, 0x08)
    s.put(21, 78, 0x1F, 0x0C)

    # Footer: the magazine's name and issue, then the keys.
    s.put(22, 36, DOUBLE_DOWN, FRAME)
    s.put(23, 36, DOUBLE_VERTICAL, FRAME)
    s.put(24, 36, DOUBLE_UP, FRAME)
    s.put(23, 2, LIGHT, 0x04)
    s.put(23, 3, MEDIUM, 0x04)
    s.put(23, 4, DARK, 0x0C)
    s.text(23, 6, "The Hollow Lantern", 0x0F)
    s.text(23, 25, "#2", 0x0C)
    s.put(23, 28, DARK, 0x0C)
    s.put(23, 29, MEDIUM, 0x04)
    s.put(23, 30, LIGHT, 0x04)
    for col, key, rest in ((39, "F1", " - Save Article"), (59, "F2", " - Print Article")):
        s.text(23, col, key, 0x0F)
        s.text(23, col + 2, rest, LABEL)
    return s


# ---------------------------------------------------------------------------------------------
# Looking at them

PALETTE = [
    (0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
    (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85), (85, 255, 255),
    (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255),
]


def load_font(path="/usr/share/consolefonts/default8x16.psf.gz"):
    data = gzip.open(path).read()
    if data[0:2] != b"\x36\x04":
        raise ValueError(f"{path} is not a PSF1 font")
    height = data[3]
    return height, [data[4 + i * height: 4 + (i + 1) * height] for i in range(256)]


def write_png(path, data, font):
    """Renders a screen image as the VGA shows it (blink off: bit 7 is a bright background)."""
    height, glyphs = font
    width = COLS * 9
    rows = []
    for row in range(ROWS):
        for line in range(height):
            out = bytearray([0])
            for col in range(COLS):
                char, attr = data[2 * (row * COLS + col)], data[2 * (row * COLS + col) + 1]
                fg, bg = PALETTE[attr & 15], PALETTE[attr >> 4]
                bits = glyphs[char][line]
                for x in range(9):
                    if x < 8:
                        on = bits & (0x80 >> x)
                    else:  # the ninth dot repeats the eighth for the line-drawing characters
                        on = (bits & 1) if 0xC0 <= char <= 0xDF else 0
                    out += bytes(fg if on else bg)
            rows.append(bytes(out))

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body +
                struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, ROWS * height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=os.path.join(here, "..", "..", "content", "screens"))
    parser.add_argument("--png", help="also render both screens as PNG files into this folder")
    args = parser.parse_args()
    screens = {"main": main_screen().data(), "reader": reader_screen().data()}
    for name, data in screens.items():
        assert len(data) == COLS * ROWS * 2
        assert not any(code in POINTER_CODES for code in data[0::2]), name
        with open(os.path.join(args.out, name + ".bin"), "wb") as f:
            f.write(data)
    if args.png:
        font = load_font()
        os.makedirs(args.png, exist_ok=True)
        for name, data in screens.items():
            write_png(os.path.join(args.png, name + ".png"), data, font)


if __name__ == "__main__":
    main()
