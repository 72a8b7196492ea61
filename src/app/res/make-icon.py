#!/usr/bin/env python3
"""Draws Corvane's icon (16, 32 and 48 pixels) into corvane.ico: a blue rounded tile with a
white open ring and three status lights. Pure Python so it runs anywhere; run it again after
changing the drawing and commit the result."""
import math
import struct
import sys

SUPERSAMPLE = 4


def inside_rounded(x, y, size, radius):
    cx = min(max(x, radius), size - radius)
    cy = min(max(y, radius), size - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def sample(x, y, size):
    """Colour (r, g, b, a) at a point of the size x size picture."""
    if not inside_rounded(x, y, size, size * 0.18):
        return (0, 0, 0, 0)
    t = y / size
    tile = (int(16 + (8 - 16) * t), int(80 + (36 - 80) * t), int(120 + (64 - 120) * t), 255)
    cx, cy, r, width = size * 0.5, size * 0.44, size * 0.30, size * 0.12
    d = math.hypot(x - cx, y - cy)
    angle = math.degrees(math.atan2(-(y - cy), x - cx))
    if abs(d - r) <= width / 2 and not (-35 < angle < 35):
        return (240, 244, 248, 255)
    lights = [(60, 200, 90), (250, 190, 40), (230, 70, 60)]
    dot = size * 0.15
    gap = size * 0.05
    ly = size * 0.80
    lx = cx - (3 * dot + 2 * gap) / 2 + dot / 2
    for colour in lights:
        if math.hypot(x - lx, y - ly) <= dot / 2:
            return colour + (255,)
        lx += dot + gap
    return tile


def render(size):
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SUPERSAMPLE):
                for sx in range(SUPERSAMPLE):
                    r, g, b, a = sample(px + (sx + 0.5) / SUPERSAMPLE,
                                        py + (sy + 0.5) / SUPERSAMPLE, size)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SUPERSAMPLE * SUPERSAMPLE
            a = acc[3] / n
            if acc[3]:
                row.append((round(acc[0] / acc[3]), round(acc[1] / acc[3]),
                            round(acc[2] / acc[3]), round(a)))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def icon_image(size):
    pixels = render(size)
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = bytearray()
    for row in reversed(pixels):  # bottom-up
        for r, g, b, a in row:
            body += bytes((b, g, r, a))
    mask_stride = ((size + 31) // 32) * 4
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        body += bits
    return header + bytes(body)


def main(path):
    sizes = [16, 32, 48]
    images = [icon_image(s) for s in sizes]
    out = bytearray(struct.pack('<HHH', 0, 1, len(sizes)))
    offset = 6 + 16 * len(sizes)
    for size, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for data in images:
        out += data
    with open(path, 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'corvane.ico')
