#!/usr/bin/env python3
"""Writes 4-bit tool-bar glyphs on the button-face grey, in the four colours
that tool bars map to the system colours (black, dark grey, light grey,
white). Each picture says what its button does:

  exit  (16 x 16) an open door with an arrow leaving it: end the program
  help  (16 x 16) a question mark: open the help
  tall  (any size) a framed square with a vertical bar, a plain test glyph

  make_tool_glyphs.py OUT SIZE MARK

The drawn pictures have their own size; asking for another one is an error,
so a glyph is never scaled into a blur.
"""
import sys

import bmp4

BLACK, DARK, FACE, WHITE = 0, 1, 2, 3
TABLE = [(0, 0, 0), (128, 128, 128), (192, 192, 192), (255, 255, 255)]
PIXEL = {"k": BLACK, "d": DARK, ".": FACE, "w": WHITE}

# Rows top first; k black, d dark grey, . face, w white.
DRAWN = {
    "exit": [
        "................",
        ".kkkkkkkk.......",
        ".kwwwwwwk.......",
        ".kwddddwk.......",
        ".kwddddwk..k....",
        ".kwddddwk..kk...",
        ".kwddddkkkkkkk..",
        ".kwdddwkkkkkkkk.",
        ".kwddddkkkkkkk..",
        ".kwddddwk..kk...",
        ".kwddddwk..k....",
        ".kwddddwk.......",
        ".kwddddwk.......",
        ".kwwwwwwk.......",
        ".kkkkkkkk.......",
        "................",
    ],
    "help": [
        "................",
        ".....kkkkkk.....",
        "....kkkkkkkk....",
        "...kkk....kkk...",
        "...kk......kk...",
        "...........kk...",
        "..........kkk...",
        ".........kkk....",
        "........kkk.....",
        ".......kkk......",
        ".......kk.......",
        ".......kk.......",
        "................",
        ".......kk.......",
        ".......kk.......",
        "................",
    ],
}


def framed(size):
    px = [[FACE] * size for _ in range(size)]
    for i in range(2, size - 2):
        px[2][i] = px[size - 3][i] = px[i][2] = px[i][size - 3] = BLACK
    for i in range(3, size - 3):
        px[3][i] = WHITE
        px[size - 4][i] = DARK
    for i in range(4, size - 4):
        px[i][size // 2] = BLACK
    return px


def glyph(size, mark):
    if mark == "tall":
        return framed(size)
    rows = DRAWN[mark]
    if size != len(rows) or any(len(row) != size for row in rows):
        raise SystemExit(f"make_tool_glyphs.py: {mark} is drawn {len(rows)} pixels wide and high")
    return [[PIXEL[c] for c in row] for row in rows]


if __name__ == "__main__":
    out, size, mark = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mark != "tall" and mark not in DRAWN:
        raise SystemExit(f"make_tool_glyphs.py: no mark {mark}")
    with open(out, "wb") as f:
        f.write(bmp4.bmp(glyph(size, mark), TABLE))
