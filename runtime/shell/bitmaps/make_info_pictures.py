#!/usr/bin/env python3
"""Writes the program's own information pictures as 4-bit BMP files: the
about box's picture (a database drum over "QMK", 80 x 80) and the picture of
the system information (the drum beside the names of the development
system, 360 x 160). The letters come from a 5 x 7 pixel font below, scaled
by whole pixels, so the pictures are the same on every machine.

  make_info_pictures.py OUT KIND   (KIND: "info" or "system")
"""
import sys

import bmp4

# The 16 colours of the pictures' table.
BLACK, NAVY, TEAL, GREY, SILVER, WHITE, GOLD, DARK_TEAL = range(8)
TABLE = [(0, 0, 0), (0, 0, 128), (0, 128, 128), (128, 128, 128), (192, 192, 192), (255, 255, 255),
         (255, 204, 0), (0, 80, 96)] + [(0, 0, 0)] * 8

FONT = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    " ": ["00000"] * 7,
}


def text(px, x, y, line, scale, colour):
    for ch in line:
        for r, row in enumerate(FONT[ch]):
            for c, bit in enumerate(row):
                if bit == "1":
                    fill(px, x + c * scale, y + r * scale, scale, scale, colour)
        x += 6 * scale


def text_width(line, scale):
    return len(line) * 6 * scale - scale


def fill(px, x, y, w, h, colour):
    for j in range(y, y + h):
        for i in range(x, x + w):
            px[j][i] = colour


def ellipse(px, cx, cy, rx, ry, colour, outline):
    for j in range(cy - ry, cy + ry + 1):
        for i in range(cx - rx, cx + rx + 1):
            d = ((i - cx) / rx) ** 2 + ((j - cy) / ry) ** 2
            if d < 1.0:
                px[j][i] = outline if d > 0.72 else colour


def drum(px, x, y, w, h):
    """A database drum: three stacked discs, top left at (x, y)."""
    rx, ry = w // 2, max(3, h // 8)
    cx = x + rx
    fill(px, x, y + ry, w + 1, h - 2 * ry, TEAL)
    for i in range(x, x + w + 1):
        px[y + ry][i] = TEAL
    for j in range(y + ry, y + h - ry):
        px[j][x] = px[j][x + w] = BLACK
    for k, top in enumerate((y + h - ry - 1, y + (h - 2 * ry) * 2 // 3 + ry, y + (h - 2 * ry) // 3 + ry)):
        ellipse(px, cx, top, rx, ry, TEAL if k == 0 else DARK_TEAL, BLACK)
    ellipse(px, cx, y + ry, rx, ry, WHITE, BLACK)


def info():
    w, h = 80, 80
    px = [[SILVER] * w for _ in range(h)]
    drum(px, 18, 6, 44, 44)
    text(px, (w - text_width("QMK", 3)) // 2, 56, "QMK", 3, NAVY)
    return px


def system():
    w, h = 360, 160
    px = [[NAVY] * w for _ in range(h)]
    fill(px, 0, 0, w, 4, GOLD)
    fill(px, 0, h - 4, w, 4, GOLD)
    drum(px, 18, 30, 80, 96)
    text(px, 122, 22, "QMK", 7, WHITE)
    text(px, 122, 82, "QUILLMARK DESIGNER", 2, GOLD)
    text(px, 122, 104, "RUNTIME KERNEL", 2, SILVER)
    text(px, 122, 126, "ZETRA DATENBANK", 2, SILVER)
    return px


if __name__ == "__main__":
    out, kind = sys.argv[1], sys.argv[2]
    with open(out, "wb") as f:
        f.write(bmp4.bmp(info() if kind == "info" else system(), TABLE))
