#!/usr/bin/env python3
"""Draws the window icon and the placeholder pictures as PNG files.

Each slot has two placeholders: "FREE SLOT" for a slot without a state, and
"NO PICTURE" for one whose state has no picture to show.

The glyphs are drawn from the bitmaps below, so the pictures come out the
same on every machine, whatever fonts it has. Run it from anywhere; it writes
beside itself.
"""
import os
import struct
import zlib

GLYPHS = {
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "01010", "01010", "00100"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    " ": ["00000"] * 7,
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
}

BLACK = (0, 0, 0)
RED = (255, 0, 0)
WHITE = (255, 255, 255)


def canvas(w, h, colour):
    return [[colour] * w for _ in range(h)]


def rect(img, x0, y0, x1, y1, colour):
    """Outline of the rectangle with corners (x0, y0) and (x1, y1), inclusive."""
    for x in range(x0, x1 + 1):
        img[y0][x] = img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = img[y][x1] = colour


def fill(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def text(img, x, y, s, colour, scale=1, gap=1):
    for ch in s:
        for row, bits in enumerate(GLYPHS[ch]):
            for col, bit in enumerate(bits):
                if bit == "1":
                    fill(img, x + col * scale, y + row * scale,
                         x + col * scale + scale - 1, y + row * scale + scale - 1, colour)
        x += 5 * scale + gap * scale


def text_width(s, scale, gap=1):
    return len(s) * 5 * scale + (len(s) - 1) * gap * scale


def placeholder(digit, words="FREE SLOT"):
    w, h = 128, 96
    img = canvas(w, h, BLACK)
    rect(img, 0, 0, w - 1, h - 1, RED)
    scale = 2
    tw, th = text_width(words, scale), 7 * scale
    text(img, (w - tw) // 2, (h - th) // 2, words, RED, scale)
    # The slot's number in a small red box in the top-right corner.
    bx1, by0 = w - 4, 3
    bx0, by1 = bx1 - 10, by0 + 12
    rect(img, bx0, by0, bx1, by1, RED)
    text(img, bx0 + 3, by0 + 3, str(digit), WHITE)
    return img


def icon():
    """A memory card with a V on it, in a handful of colours."""
    img = canvas(32, 32, (0, 0, 0, 0))
    body, edge, label, contacts = (70, 70, 80), (20, 20, 25), (200, 20, 20), (220, 180, 60)
    fill(img, 5, 2, 26, 29, body)
    rect(img, 5, 2, 26, 29, edge)
    # A clipped corner, as memory cards have.
    for i in range(5):
        for j in range(5 - i):
            img[2 + i][22 + i + j] = (0, 0, 0, 0)
        img[2 + i][21 + i] = edge
    fill(img, 8, 8, 23, 21, label)
    text(img, 11, 8, "V", WHITE, scale=2)
    for x in range(8, 24, 3):
        fill(img, x, 24, x + 1, 27, contacts)
    return img


def scaled(img, k):
    """Each pixel as a k-by-k block: the icon stays as sharp at desktop sizes."""
    return [[px for px in row for _ in range(k)] for row in img for _ in range(k)]


def write_png(path, img):
    h, w = len(img), len(img[0])
    colours = []
    for row in img:
        for px in row:
            px = px if len(px) == 4 else px + (255,)
            if px not in colours:
                colours.append(px)
    assert len(colours) <= 256
    index = {c: i for i, c in enumerate(colours)}
    raw = b"".join(
        b"\0" + bytes(index[px if len(px) == 4 else px + (255,)] for px in row) for row in img)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    plte = b"".join(bytes(c[:3]) for c in colours)
    trns = bytes(c[3] for c in colours)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0))
    png += chunk(b"PLTE", plte)
    if any(c[3] != 255 for c in colours):
        png += chunk(b"tRNS", trns)
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for k in range(1, 6):
        write_png(os.path.join(here, f"freeslot{k}.png"), placeholder(k))
        write_png(os.path.join(here, f"nopicture{k}.png"), placeholder(k, "NO PICTURE"))
    write_png(os.path.join(here, "icon.png"), icon())
    # The desktop's menus and software centres want larger icons than the
    # window's.
    for k in (2, 4):
        write_png(os.path.join(here, "linux", f"icon{32 * k}.png"), scaled(icon(), k))


if __name__ == "__main__":
    main()
