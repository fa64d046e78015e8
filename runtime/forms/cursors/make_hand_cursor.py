#!/usr/bin/env python3
"""Writes 11600.png, the hand the pointer shows over a form's buttons.

A 32 x 32 RGBA PNG: a hand with its index finger raised, white with a black
outline, transparent around it. The finger's tip, column 5 of row 0, is the
hot spot that forms.qrc gives with it.
"""
import struct
import zlib

SIZE = 32
# X black, o white, blank transparent; the rows below the drawing stay clear.
HAND = [
    "    XX",
    "   XooX",
    "   XooX",
    "   XooX",
    "   XooX",
    "   XooXXX",
    "   XooXooXXX",
    "   XooXooXooXX",
    "   XooXooXooXoX",
    "XXXXooXooXooXooX",
    "XooXoooooooooooX",
    "XoooXooooooooooX",
    " XooXooooooooooX",
    "  XoXooooooooooX",
    "  XooooooooooooX",
    "   XoooooooooooX",
    "   XooooooooooX",
    "    XoooooooooX",
    "    XooooooooX",
    "     XoooooooX",
    "     XoooooooX",
    "     XXXXXXXXX",
]
COLOURS = {"X": (0, 0, 0, 255), "o": (255, 255, 255, 255), " ": (0, 0, 0, 0)}


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main():
    rows = [row.ljust(SIZE) for row in HAND] + [" " * SIZE] * (SIZE - len(HAND))
    raw = b"".join(b"\0" + bytes(c for ch in row for c in COLOURS[ch]) for row in rows)
    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)) +
           chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open("11600.png", "wb") as f:
        f.write(png)


main()
