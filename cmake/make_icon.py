#!/usr/bin/env python3
"""Writes the stub's icon: six 32-bit images from 8 to 48 pixels, a satchel
shape (a rounded bag with a flap) drawn at each size."""
import struct
import sys

SIZES = (8, 16, 24, 32, 40, 48)
BAG = (0x2E, 0x6B, 0xA8, 0xFF)   # BGRA
FLAP = (0x1C, 0x45, 0x70, 0xFF)
CLEAR = (0, 0, 0, 0)


def pixel(x, y, n):
    u, v = (x + 0.5) / n, (y + 0.5) / n  # y grows upwards in a BMP
    inside = 0.08 < u < 0.92 and 0.08 < v < 0.78
    corner = min(u - 0.08, 0.92 - u) < 0.12 and min(v - 0.08, 0.78 - v) < 0.12
    if corner and (min(u - 0.08, 0.92 - u) - 0.12) ** 2 + (min(v - 0.08, 0.78 - v) - 0.12) ** 2 > 0.0144:
        inside = False
    handle = 0.3 < u < 0.7 and 0.78 <= v < 0.92 and not (0.4 < u < 0.6 and v < 0.86)
    if handle:
        return FLAP
    if not inside:
        return CLEAR
    return FLAP if v > 0.5 else BAG


def image(n):
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    xor = b''.join(bytes(pixel(x, y, n)) for y in range(n) for x in range(n))
    row = ((n + 31) // 32) * 4
    mask = bytearray()
    for y in range(n):
        bits = bytearray(row)
        for x in range(n):
            if pixel(x, y, n)[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    return header + xor + bytes(mask)


def main(out):
    images = [image(n) for n in SIZES]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(SIZES, images):
        data += struct.pack('<BBBBHHII', n, n, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    with open(out, 'wb') as f:
        f.write(data + b''.join(images))


if __name__ == '__main__':
    main(sys.argv[1])
