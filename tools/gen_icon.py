#!/usr/bin/env python3
"""Writes the game's icon for the web page and its manifest, app/web/page/icon-192.png and
icon-512.png: the window's icon (a truck with an orange cab and a red container, drawn on a grid
of 64 in render/src/sdl_window.cpp) drawn at those sizes, its edges smoothed by 4 samples a pixel,
on a transparent background.

  python3 tools/gen_icon.py           write them
  python3 tools/gen_icon.py --check   compare them with the committed files
"""

import struct
import zlib

import generated

# On the grid of 64, as the window's icon: boxes (x0, y0, x1, y1) and discs (cx, cy, r), in
# the order they are painted, each with its RGB colour.
SHAPES = [
    ("box", (4, 14, 42, 44), (0xCC, 0x2A, 0x2A)),   # container
    ("box", (42, 22, 60, 44), (0xF2, 0x8C, 0x1A)),  # cab
    ("box", (46, 26, 56, 33), (0xB4, 0xDC, 0xF2)),  # windscreen
    ("disc", (14, 46, 7), (0x26, 0x26, 0x26)),
    ("disc", (50, 46, 7), (0x26, 0x26, 0x26)),
    ("disc", (14, 46, 3), (0xB4, 0xB4, 0xB4)),
    ("disc", (50, 46, 3), (0xB4, 0xB4, 0xB4)),
]
SIZES = [192, 512]


def colour_at(x, y):
    """The colour at a point of the grid of 64, or None where the icon is empty."""
    colour = None
    for kind, shape, rgb in SHAPES:
        if kind == "box":
            x0, y0, x1, y1 = shape
            inside = x0 <= x < x1 and y0 <= y < y1
        else:
            cx, cy, r = shape
            # The window's discs cover whole cells whose corner is within the radius.
            inside = (x - cx - 0.5) ** 2 + (y - cy - 0.5) ** 2 <= (r + 0.5) ** 2
        if inside:
            colour = rgb
    return colour


def png(size):
    rows = []
    for py in range(size):
        row = bytearray([0])  # no filter
        for px in range(size):
            r = g = b = a = 0
            for sy in (0.25, 0.75):
                for sx in (0.25, 0.75):
                    c = colour_at((px + sx) * 64 / size, (py + sy) * 64 / size)
                    if c:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            row += bytes((r // a, g // a, b // a, a * 255 // 4) if a else (0, 0, 0, 0))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
            chunk(b"IEND", b""))


def generate():
    return {f"app/web/page/icon-{size}.png": png(size) for size in SIZES}


if __name__ == "__main__":
    generated.run(generate, __doc__.splitlines()[0])
