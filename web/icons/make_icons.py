#!/usr/bin/env python3
"""Draws the game's app icons (the home screen's, 192 and 512 px, and iOS's 180 px) as
PNG files in web/page/, with nothing but the standard library.

Run it again after changing the drawing; the PNG files are what the page ships.
The picture is the adventure's own: a sky over a green hill, a gold coin and the hero's
sword across it."""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PAGE = os.path.join(HERE, "..", "page")

SKY, SKY_LOW = (0x87, 0xCE, 0xEB), (0xC8, 0xEC, 0xF8)
HILL, HILL_EDGE = (0x4C, 0xAF, 0x50), (0x66, 0xBB, 0x6A)
COIN, COIN_RIM, COIN_MARK = (0xF6, 0xC3, 0x2B), (0xC8, 0x8A, 0x12), (0xFF, 0xE0, 0x82)
BLADE, BLADE_EDGE, GRIP = (0xD8, 0xDD, 0xE3), (0x7B, 0x85, 0x90), (0x8A, 0x5A, 0x2B)


def in_box(x, y, cx, cy, hw, hh, angle):
    # A rectangle of half sizes hw, hh around (cx, cy), turned by angle (radians).
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    u, v = dx * c + dy * s, -dx * s + dy * c
    return abs(u) <= hw and abs(v) <= hh


def colour(x, y):
    # x, y in [0, 1], y down. The icon fills its square: launchers cut their own shape
    # (the manifest marks it maskable), so the picture keeps to the middle 80%.
    sky = tuple(int(a + (b - a) * y) for a, b in zip(SKY, SKY_LOW))
    c = sky
    hill = 0.78 - 0.10 * math.cos((x - 0.5) * 2.2)
    if y > hill:
        c = HILL_EDGE if y < hill + 0.025 else HILL
    # The coin.
    d = math.hypot(x - 0.5, y - 0.47)
    if d < 0.26:
        c = COIN_RIM if d > 0.225 else COIN
        if 0.15 < d < 0.17:
            c = COIN_MARK
    # The sword across it, point up and to the right.
    a = -math.pi / 4
    if in_box(x, y, 0.55, 0.42, 0.035, 0.25, a):
        c = BLADE_EDGE if not in_box(x, y, 0.55, 0.42, 0.022, 0.24, a) else BLADE
    # The cross guard, then the grip below it.
    if in_box(x, y, 0.36, 0.61, 0.10, 0.022, a):
        c = GRIP
    if in_box(x, y, 0.32, 0.65, 0.03, 0.07, a):
        c = GRIP
    return c


def draw(size):
    # Four samples a pixel, so the edges are smooth.
    rows = []
    offsets = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
    for py in range(size):
        row = bytearray([0])  # filter type None
        for px in range(size):
            acc = [0, 0, 0]
            for ox, oy in offsets:
                r, g, b = colour((px + ox) / size, (py + oy) / size)
                acc[0] += r
                acc[1] += g
                acc[2] += b
            row += bytes([acc[0] // 4, acc[1] // 4, acc[2] // 4, 255])
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    head = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    for name, size in (("icon-192.png", 192), ("icon-512.png", 512), ("apple-touch-icon.png", 180)):
        with open(os.path.join(PAGE, name), "wb") as f:
            f.write(png(size, draw(size)))
        print("wrote", name)
