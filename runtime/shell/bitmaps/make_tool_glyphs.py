#!/usr/bin/env python3
"""Writes 4-bit tool-bar glyphs on the button-face grey, in the four colours
that tool bars map to the system colours (black, dark grey, light grey,
white). Each picture says what its button does:

  exit  (16 x 16) an open door with an arrow leaving it: end the program
  help  (16 x 16) a question mark: open the help
  tall  (any size) a framed square with a vertical bar, a plain test glyph

  make_tool_glyphs.py OUT SIZE MARK
  make_tool_glyphs.py --all DIR      every glyph of the tool bars, by id

The tool bars' glyphs, 16 x 16: a printer (print), a page under a
magnifier (preview), a bent arrow (undo), scissors, two pages (copy), a
clipboard (paste), a crossed page (delete the record), a magnifier
(search), a magnifier with an arrow (search on), a magnifier over lines
(full text), triangles with a bar or a star (the record and mark steps), a
star (mark), a funnel (only the marked records), a form (form view), a
pencil (edit), a new page, letters with an arrow (sort order), a table with
an arrow (back to the data window), a letter (font), an arrow to a bar (tab
width), a page with arrows across or along it (page width, page height), a
magnifier with a minus or a plus (smaller, bigger), windows with a cross
(close all).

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
    "print": [
        "................",
        "....kkkkkkkk....",
        "....kwwwwwwk....",
        "....kwkkkkwk....",
        "....kwwwwwwk....",
        "..kkkkkkkkkkkk..",
        ".kwwwwwwwwwwwwk.",
        ".kw..........dk.",
        ".kw.......kk.dk.",
        ".kw..........dk.",
        ".kddddddddddddk.",
        ".kkkkkkkkkkkkkk.",
        "...kwwwwwwwwk...",
        "...kwkkkkkkwk...",
        "...kkkkkkkkkk...",
        "................",
    ],
    "preview": [
        "kkkkkkkkkk......",
        "kwwwwwwwwkk.....",
        "kwkkkkkwwkwk....",
        "kwwwwwwwwkkkk...",
        "kwkkkkkwwwwwk...",
        "kwwwwkkkkwwwk...",
        "kwkkkwwwwkwwk...",
        "kwwwkwwwwwkwk...",
        "kwkwkwwwwwkwk...",
        "kwwwkwwwwwkwk...",
        "kwwwwkwwwkwwk...",
        "kwwwwwkkkkkwk...",
        "kkkkkkkkkkkkk...",
        "..........kkk...",
        "...........kkk..",
        "............kk..",
    ],
    "undo": [
        "................",
        "................",
        "...k............",
        "..kk............",
        ".kkkkkkkkk......",
        "kkkkkkkkkkk.....",
        ".kkk......kk....",
        "..kk.......kk...",
        "...k.......kk...",
        "...........kk...",
        "...........kk...",
        "..........kk....",
        "......kkkkk.....",
        "......kkkk......",
        "................",
        "................",
    ],
    "cut": [
        "................",
        "...k.......k....",
        "...k.......k....",
        "...kk.....kk....",
        "....k.....k.....",
        "....kk...kk.....",
        ".....k...k......",
        ".....kk.kk......",
        "......kkk.......",
        "......dkd.......",
        "....dddkddd.....",
        "...d..d.d..d....",
        "..d...d.d...d...",
        "..d...d.d...d...",
        "...ddd...ddd....",
        "................",
    ],
    "copy": [
        "kkkkkkk.........",
        "kwwwwwkk........",
        "kwkkkwkwk.......",
        "kwwwwwkkkk......",
        "kwkkkkkkkkkkk...",
        "kwwwwkwwwwwwkk..",
        "kwkkkkwkkkkwkwk.",
        "kwwwwkwwwwwwkkkk",
        "kwkkkkwkkkkkkwwk",
        "kwwwwkwwwwwwwwwk",
        "kkkkkkwkkkkkkkwk",
        ".....kwwwwwwwwwk",
        ".....kwkkkkkkkwk",
        ".....kwwwwwwwwwk",
        ".....kkkkkkkkkkk",
        "................",
    ],
    "paste": [
        "......kkkk......",
        "..kkkkkwwkkkkk..",
        ".kddkwwwwwwkddk.",
        ".kdkkkkkkkkkkdk.",
        ".kdddddddddddk..",
        ".kdddddkkkkkkkk.",
        ".kdddddkwwwwwwk.",
        ".kdddddkwkkkkwk.",
        ".kdddddkwwwwwwk.",
        ".kdddddkwkkkkwk.",
        ".kdddddkwwwwwwk.",
        ".kdddddkwkkkkwk.",
        ".kdddddkwwwwwwk.",
        ".kkkkkkkwwwwwwk.",
        ".......kkkkkkkk.",
        "................",
    ],
    "delete": [
        "................",
        ".kkkkkkkkk......",
        ".kwwwwwwwkk.....",
        ".kwkkkkkwkwk....",
        ".kwwwwwwwkkkk...",
        ".kwkkkkkkkwwk...",
        ".kwwwwwwwwwwk...",
        ".kwkk....kkwk...",
        ".kww.k..k.wwk...",
        ".kwk..kk..kwk...",
        ".kww..kk..wwk...",
        ".kwk.k..k.kwk...",
        ".kwwk....kwwk...",
        ".kwwwwwwwwwwk...",
        ".kkkkkkkkkkkk...",
        "................",
    ],
    "search": [
        "................",
        "....kkkk........",
        "..kkwwwwkk......",
        "..kwwwwwwk......",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        "..kwwwwwwk......",
        "..kkwwwwkkk.....",
        "....kkkk.kkk....",
        "..........kkk...",
        "...........kkk..",
        "............kkk.",
        ".............kk.",
        "................",
    ],
    "findnext": [
        "................",
        "....kkkk........",
        "..kkwwwwkk......",
        "..kwwwwwwk......",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        "..kwwwwwwk......",
        "..kkwwwwkkk.....",
        "....kkkk.kkk....",
        "..........kk.k..",
        "...........k.kk.",
        "........kkkkkkkk",
        ".............kk.",
        ".............k..",
    ],
    "fulltext": [
        "kkkkkkkkkk......",
        "k........k......",
        "k.kkkkkk.k......",
        "k........k......",
        "k.kkkkkkkkkk....",
        "k.....kkwwwwkk..",
        "k.kkkkkwwwwwwk..",
        "k....kwwwwwwwwk.",
        "k.kkkkwwwwwwwwk.",
        "k....kwwwwwwwwk.",
        "kkkkkkwwwwwwwwk.",
        "......kwwwwwwk..",
        "......kkwwwwkkk.",
        "........kkkk.kkk",
        ".............kkk",
        "..............kk",
    ],
    "mark": [
        "................",
        ".......kk.......",
        ".......kk.......",
        ".k.....kk.....k.",
        ".kkk...kk...kkk.",
        "...kkk.kk.kkk...",
        ".....kkkkkk.....",
        ".......kk.......",
        ".....kkkkkk.....",
        "...kkk.kk.kkk...",
        ".kkk...kk...kkk.",
        ".k.....kk.....k.",
        ".......kk.......",
        ".......kk.......",
        "................",
        "................",
    ],
    "markedonly": [
        "................",
        ".kkkkkkkkkkkkkk.",
        ".kwwwwwwwwwwwwk.",
        "..kwwwwwwwwwwk..",
        "...kwwwwwwwwk...",
        "....kwwwwwwk....",
        ".....kwwwwk.....",
        "......kwwk......",
        "......kwwk......",
        "......kwwk..k...",
        "......kwwk.kkk..",
        "......kwwkkkkkk.",
        "......kwwk.kkk..",
        "......kkkk.k.k..",
        "................",
        "................",
    ],
    "formview": [
        "kkkkkkkkkkkkkkkk",
        "kddddddddddddddk",
        "kkkkkkkkkkkkkkkk",
        "k..............k",
        "k.kkk.kkkkkkkk.k",
        "k.....kwwwwwwk.k",
        "k.....kkkkkkkk.k",
        "k..............k",
        "k.kkk.kkkkkkkk.k",
        "k.....kwwwwwwk.k",
        "k.....kkkkkkkk.k",
        "k..............k",
        "k.kkk.kkkkk....k",
        "k.....kwwwk....k",
        "k.....kkkkk....k",
        "kkkkkkkkkkkkkkkk",
    ],
    "edit": [
        "................",
        "...........kk...",
        "..........kddk..",
        ".........kwkddk.",
        "........kwwwkk..",
        ".......kwwwwk...",
        "......kwwwwk....",
        ".....kwwwwk.....",
        "....kwwwwk......",
        "...kwwwwk.......",
        "..kkwwwk........",
        "..kdkwk.........",
        "..kddk..........",
        "..kkk...........",
        "................",
        "................",
    ],
    "new": [
        "..........k.....",
        ".kkkkkkk..k..k..",
        ".kwwwwwkk.k.k...",
        ".kwwwwwkwk.k.kk.",
        ".kwwwwwkkkk.....",
        ".kwwwwwwwwkk.k..",
        ".kwwwwwwwwk..k..",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kwwwwwwwwk.....",
        ".kkkkkkkkkk.....",
        "................",
    ],
    "sort": [
        "................",
        "..kk.......kk...",
        ".k..k......kk...",
        ".kkkk......kk...",
        ".k..k......kk...",
        ".k..k......kk...",
        "...........kk...",
        ".kkkk......kk...",
        "....k......kk...",
        "...k.......kk...",
        "..k......kkkkkk.",
        ".kkkk.....kkkk..",
        "...........kk...",
        "................",
        "................",
        "................",
    ],
    "back": [
        "kkkkkkkkkkkkkkkk",
        "kddddddddddddddk",
        "kkkkkkkkkkkkkkkk",
        "kwwwwkwwwwkwwwwk",
        "kkkkkkkkkkkkkkkk",
        "kwwwwkwwwwkwwwwk",
        "kkkkkkkkkkkkkkkk",
        "kwwwwkwwk.......",
        "kkkkkkkk..k.....",
        "kwwwwkw..kk.....",
        "kkkkkkk.kkkkkkk.",
        "........kkkkkkk.",
        ".........kk...k.",
        "..........k...k.",
        "..............k.",
        "..............k.",
    ],
    "font": [
        "................",
        "......kk........",
        "......kk........",
        ".....kkkk.......",
        ".....k.kk.......",
        "....kk..kk......",
        "....k...kk......",
        "...kkkkkkkk.....",
        "...k.....kk.....",
        "..kk......kk....",
        ".kkkk....kkkk...",
        "................",
        "................",
        "................",
        "................",
        "................",
    ],
    "tabwidth": [
        "................",
        "................",
        "..........k..kk.",
        "..........kk.kk.",
        "..........kkkkk.",
        "..kkkkkkkkkkkkk.",
        "..........kkkkk.",
        "..........kk.kk.",
        "..........k..kk.",
        "................",
        ".k............k.",
        ".k............k.",
        ".kkkkkkkkkkkkkk.",
        ".k.....k......k.",
        ".k.....k......k.",
        "................",
    ],
}


def mirrored(rows):
    return [row[::-1] for row in rows]


# The record steps: a triangle pointing right, with a bar behind it for the
# last record, with a star before it for the next mark; the steps back are
# their mirror images.
NEXT = [
    "................",
    "................",
    "................",
    "......k.........",
    "......kk........",
    "......kdk.......",
    "......kddk......",
    "......kdddk.....",
    "......kdddk.....",
    "......kddk......",
    "......kdk.......",
    "......kk........",
    "......k.........",
    "................",
    "................",
    "................",
]
LAST = [row[:11] + ("kk" if 3 <= i <= 12 else "..") + row[13:] for i, row in enumerate(NEXT)]
NEXT_MARK = [("k.k." if i in (4, 8) else ".kk." if i == 6 else "kkkk" if i in (5, 7) else "....") + row[4:]
             for i, row in enumerate(NEXT)]
DRAWN["next"] = NEXT
DRAWN["last"] = LAST
DRAWN["nextmark"] = NEXT_MARK
DRAWN["previous"] = mirrored(NEXT)
DRAWN["first"] = mirrored(LAST)
DRAWN["previousmark"] = mirrored(NEXT_MARK)


PAGE = [
    "..kkkkkkkkkkkk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
]


def over(base, marks):
    """The base picture with the marks' black pixels drawn on it."""
    return ["".join(m if m == "k" else b for b, m in zip(brow, mrow)) for brow, mrow in zip(base, marks)]


DRAWN["pagewidth"] = over(PAGE, [
    "................", "................", "................", "................", "................",
    "....k......k....", "...kk......kk...", "..kkkkkkkkkkkk..", "...kk......kk...", "....k......k....",
    "................", "................", "................", "................", "................",
    "................"])
DRAWN["pageheight"] = over(PAGE, [
    "................", "........k.......", ".......kkk......", "......kkkkk.....", "........k.......",
    "........k.......", "........k.......", "........k.......", "........k.......", "........k.......",
    "........k.......", "........k.......", "......kkkkk.....", ".......kkk......", "........k.......",
    "................"])
LENS = DRAWN["search"]
DRAWN["smaller"] = over(LENS, [
    "................", "................", "................", "................", "................",
    "...kkkkkk.......", "...kkkkkk.......", "................", "................", "................",
    "................", "................", "................", "................", "................",
    "................"])
DRAWN["bigger"] = over(LENS, [
    "................", "................", "................", ".....kk.........", ".....kk.........",
    "...kkkkkk.......", "...kkkkkk.......", ".....kk.........", ".....kk.........", "................",
    "................", "................", "................", "................", "................",
    "................"])
DRAWN["closeall"] = [
    "kkkkkkkkkk......",
    "kddddddddk......",
    "kkkkkkkkkk......",
    "kw...kkkkkkkkkk.",
    "kw...kddddddddk.",
    "kw...kkkkkkkkkk.",
    "kw...kw..k...kk.",
    "kkkkkkw..kk.kkk.",
    ".....kw...kkkwk.",
    ".....kw...kkkwk.",
    ".....kw..kk.kkk.",
    ".....kw..k...kk.",
    ".....kkkkkkkkkk.",
    "................",
    "................",
    "................",
]

# The glyphs by bitmap resource id (the tool bars' resources name them).
GLYPHS = {
    23000: "help", 23036: "exit",
    23001: "print", 23002: "preview", 23003: "undo", 23004: "cut", 23005: "copy", 23006: "paste",
    23007: "delete", 23008: "search", 23009: "findnext", 23010: "fulltext", 23011: "first",
    23012: "previous", 23013: "next", 23014: "last", 23015: "previousmark", 23016: "nextmark",
    23017: "mark", 23018: "markedonly", 23019: "formview", 23020: "edit", 23021: "new", 23022: "sort",
    23023: "back", 23024: "font", 23025: "tabwidth", 23026: "pagewidth", 23027: "pageheight",
    23028: "smaller", 23029: "bigger", 23030: "closeall",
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
    if sys.argv[1] == "--all":
        # make_tool_glyphs.py --all DIR: every glyph of GLYPHS as DIR/<id>.bmp
        for number, name in GLYPHS.items():
            with open(f"{sys.argv[2]}/{number}.bmp", "wb") as f:
                f.write(bmp4.bmp(glyph(16, name), TABLE))
        sys.exit(0)
    out, size, mark = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    if mark != "tall" and mark not in DRAWN:
        raise SystemExit(f"make_tool_glyphs.py: no mark {mark}")
    with open(out, "wb") as f:
        f.write(bmp4.bmp(glyph(size, mark), TABLE))
