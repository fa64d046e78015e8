"""Writes 4-bit BMP files for the program's own pictures.

A picture is a list of rows, top row first, each a list of colour indexes
(0..15) into a table of at most 16 (r, g, b) colours; the table is padded
with black to 16 entries. The file is bottom-up, rows padded to 4 bytes, with
a 40-byte information header and 2835 pixels per metre, so the same picture
always gives the same bytes.
"""
import struct


def bmp(px, colours):
    h, w = len(px), len(px[0])
    stride = ((w * 4 + 31) // 32) * 4
    rows = b""
    for row in reversed(px):
        data = bytearray(stride)
        for x, v in enumerate(row):
            data[x // 2] |= v << (4 if x % 2 == 0 else 0)
        rows += bytes(data)
    padded = list(colours) + [(0, 0, 0)] * (16 - len(colours))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in padded)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, len(rows), 2835, 2835, 16, 0)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(rows), 0, 0, offset) + info + table + rows
