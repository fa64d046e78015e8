#!/usr/bin/env python3
"""Writes the toolkit's window icons as RGBA PNG files:

  tedicon.png  TED_ICON, the text editor's window icon: a page of text lines
  zeticon.png  ZET_ICON, the text editor's small icon: a database cylinder
  pvwicon.png  PVW_ICON, the print preview's icon: a page under a magnifier
  tipicon.png  TIP_ICO, the tip of the day's picture (32 x 32): a light bulb

  make_editor_icons.py DIR

The same pictures always give the same bytes.
"""
import struct
import sys
import zlib

COLOURS = {
    ".": (0, 0, 0, 0),
    "k": (0, 0, 0, 255),
    "w": (255, 255, 255, 255),
    "d": (128, 128, 128, 255),
    "b": (0, 0, 160, 255),
    "c": (96, 160, 224, 255),
    "y": (255, 255, 0, 255),
    "o": (192, 160, 0, 255),
    "g": (192, 192, 192, 255),
}

TED = [
    "..kkkkkkkkk.....",
    "..kwwwwwwwkk....",
    "..kwwwwwwwkwk...",
    "..kwbbbbbwkkkk..",
    "..kwwwwwwwwwwk..",
    "..kwbbbbbbbbwk..",
    "..kwwwwwwwwwwk..",
    "..kwbbbbbbwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwbbbbbbbbwk..",
    "..kwwwwwwwwwwk..",
    "..kwbbbbbwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kwwwwwwwwwwk..",
    "..kkkkkkkkkkkk..",
    "................",
]

ZET = [
    "....kkkkkkkk....",
    "..kkccccccccckk.",
    ".kccccccccccccck",
    ".kkccccccccccckk",
    ".kbkkccccccckkbk",
    ".kbbbkkkkkkkbbbk",
    ".kbbbbbbbbbbbbbk",
    ".kbbbbbbbbbbbbbk",
    ".kkbbbbbbbbbbbkk",
    ".kbkkbbbbbbbkkbk",
    ".kbbbkkkkkkkbbbk",
    ".kbbbbbbbbbbbbbk",
    ".kbbbbbbbbbbbbbk",
    "..kkbbbbbbbbbkk.",
    "....kkkkkkkkk...",
    "................",
]

PVW = [
    ".kkkkkkkkk......",
    ".kwwwwwwwkk.....",
    ".kwbbbbwwkwk....",
    ".kwwwwwwwkkkk...",
    ".kwbbbbbbbbwk...",
    ".kwwwwwkkkkwk...",
    ".kwbbbkwwwwkk...",
    ".kwwwkwccccwk...",
    ".kwbbkwcwccwk...",
    ".kwwwkwccccwk...",
    ".kwbbkwccccwk...",
    ".kwwwwkwwwwkk...",
    ".kkkkkkkkkkkkk..",
    "...........kkkk.",
    "............kkkk",
    ".............kk.",
]

# A bulb of 20 x 20 on a picture of 32 x 32, its base grey.
TIP = ["................................"] * 4 + [
    "............kkkkkkkk............",
    "..........kkyyyyyyyykk..........",
    ".........kyyyyyyyyyyyyk.........",
    "........kyyyywwyyyyyyyyk........",
    ".......kyyywwyyyyyyyyyyyk.......",
    ".......kyyywyyyyyyyyyyyyk.......",
    "......kyyywyyyyyyyyyyyyyyk......",
    "......kyyywyyyyyyyyyyyyyyk......",
    "......kyyyyyyyyyyyyyyyyyyk......",
    "......kyyyyyyyyyyyyyyyyyyk......",
    ".......kyyyyyyyyyyyyyyyyk.......",
    ".......kyyyyyyyyyyyyyyyyk.......",
    "........kyyyyyyyyyyyyyyk........",
    ".........kyyyyoooyyyyyk.........",
    "..........kyyyyoyyyyyk..........",
    "..........kyyyyoyyyyyk..........",
    "...........kkkkkkkkkk...........",
    "...........kggggggggk...........",
    "...........kddddddddk...........",
    "...........kggggggggk...........",
    "...........kddddddddk...........",
    "............kkkkkkkk............",
    ".............kkkkkk.............",
] + ["................................"] * 5


def png(rows):
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    for name, rows, size in (("tedicon.png", TED, 16), ("zeticon.png", ZET, 16), ("pvwicon.png", PVW, 16),
                             ("tipicon.png", TIP, 32)):
        if len(rows) != size or any(len(r) != size for r in rows):
            raise SystemExit(f"make_editor_icons.py: {name} is not {size} x {size}")
        with open(f"{sys.argv[1]}/{name}", "wb") as f:
            f.write(png(rows))
