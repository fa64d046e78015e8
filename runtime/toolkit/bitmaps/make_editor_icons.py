#!/usr/bin/env python3
"""Writes the text editor's icons as 16 x 16 RGBA PNG files:

  tedicon.png  TED_ICON, the window icon: a page of text lines
  zeticon.png  ZET_ICON, the small icon: a database cylinder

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


def png(rows):
    raw = b"".join(b"\0" + b"".join(bytes(COLOURS[c]) for c in row) for row in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


if __name__ == "__main__":
    for name, rows in (("tedicon.png", TED), ("zeticon.png", ZET)):
        if len(rows) != 16 or any(len(r) != 16 for r in rows):
            raise SystemExit(f"make_editor_icons.py: {name} is not 16 x 16")
        with open(f"{sys.argv[1]}/{name}", "wb") as f:
            f.write(png(rows))
