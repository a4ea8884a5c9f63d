#!/usr/bin/env python3
"""Draws the module's four icons and writes them as ICO files beside this script:

  default_app.ico    white capital A on a blue square      128, 64, 48, 32, 24, 16 px at 32 and 8 bpp
  install_app.ico    white plus on a round green button    256 (PNG), 48, 32, 24, 16 px at 4, 8 and 32 bpp
  package_app.ico    open cardboard box, green arrow out   as install_app.ico
  uninstall_app.ico  white cross on a round red button     as install_app.ico

The files are committed; run this again only to change the pictures (python3 make_icons.py).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = 4  # per pixel side, for smooth edges


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    dx, dy = px - (ax + t * vx), py - (ay + t * vy)
    return math.hypot(dx, dy)


def inside_polygon(px, py, pts):
    inside = False
    j = len(pts) - 1
    for i in range(len(pts)):
        xi, yi = pts[i]
        xj, yj = pts[j]
        if (yi > py) != (yj > py) and px < (xj - xi) * (py - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def rounded_square(x, y, r):
    cx, cy = min(max(x, r), 1 - r), min(max(y, r), 1 - r)
    return math.hypot(x - cx, y - cy) <= r and 0 <= x <= 1 and 0 <= y <= 1


def default_app(x, y):
    if not rounded_square(x, y, 0.16):
        return None
    strokes = [(0.5, 0.17, 0.26, 0.84), (0.5, 0.17, 0.74, 0.84), (0.35, 0.6, 0.65, 0.6)]
    if any(seg_dist(x, y, *s) < 0.075 for s in strokes):
        return (255, 255, 255)
    return (30, 100, 190) if y > 0.5 else (45, 120, 210)


def round_button(x, y, fill, rim):
    d = math.hypot(x - 0.5, y - 0.5)
    if d > 0.47:
        return None
    return rim if d > 0.42 else fill


def install_app(x, y):
    base = round_button(x, y, (60, 170, 70), (30, 120, 40))
    if base is None:
        return None
    if (abs(x - 0.5) < 0.07 and abs(y - 0.5) < 0.27) or (abs(y - 0.5) < 0.07 and abs(x - 0.5) < 0.27):
        return (255, 255, 255)
    return base


def uninstall_app(x, y):
    base = round_button(x, y, (215, 55, 50), (150, 30, 30))
    if base is None:
        return None
    if seg_dist(x, y, 0.32, 0.32, 0.68, 0.68) < 0.07 or seg_dist(x, y, 0.68, 0.32, 0.32, 0.68) < 0.07:
        return (255, 255, 255)
    return base


def package_app(x, y):
    arrow_shaft = abs(x - 0.5) < 0.06 and 0.12 < y < 0.55
    arrow_head = inside_polygon(x, y, [(0.5, 0.0), (0.7, 0.2), (0.3, 0.2)])
    if arrow_shaft or arrow_head:
        return (40, 160, 60)
    body = [(0.12, 0.5), (0.88, 0.5), (0.88, 0.95), (0.12, 0.95)]
    left_flap = [(0.12, 0.5), (0.3, 0.5), (0.18, 0.32), (0.0, 0.32)]
    right_flap = [(0.7, 0.5), (0.88, 0.5), (1.0, 0.32), (0.82, 0.32)]
    if inside_polygon(x, y, body):
        if abs(y - 0.5) < 0.025 or abs(x - 0.5) < 0.02:
            return (140, 95, 45)
        return (200, 150, 90)
    if inside_polygon(x, y, left_flap) or inside_polygon(x, y, right_flap):
        return (170, 120, 65)
    return None


def render(shape, size):
    pixels = []
    n = SAMPLES
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = shape((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r, g, b, a = r + c[0], g + c[1], b + c[2], a + 1
            if a == 0:
                row.append((0, 0, 0, 0))
            else:
                row.append((r // a, g // a, b // a, round(255 * a / (n * n))))
        pixels.append(row)
    return pixels


VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
       (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
       (255, 0, 255), (0, 255, 255), (255, 255, 255)]
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE8 = CUBE + [(round(i * 255 / 39),) * 3 for i in range(40)]


def nearest(palette, c):
    return min(range(len(palette)), key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))


def png(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def dib(pixels, bpp):
    size = len(pixels)
    palette = {4: VGA, 8: PALETTE8}.get(bpp, [])
    stride = ((size * bpp + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    xor, andmask = bytearray(), bytearray()
    for row in reversed(pixels):  # bottom-up
        line = bytearray(stride)
        mline = bytearray(mask_stride)
        for x, (r, g, b, a) in enumerate(row):
            if a < 128:
                mline[x // 8] |= 0x80 >> (x % 8)
            if bpp == 32:
                line[x * 4:x * 4 + 4] = bytes((b, g, r, a))
                continue
            index = 0 if a < 128 else nearest(palette, (r, g, b))
            if bpp == 8:
                line[x] = index
            else:
                line[x // 2] |= index << (4 if x % 2 == 0 else 0)
        xor += line
        andmask += mline
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bpp, 0, len(xor) + len(andmask), 0, 0,
                         len(palette), 0)
    pal = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return header + pal + bytes(xor) + bytes(andmask)


def ico(shape, plan):
    images = []
    for size, depths in plan:
        pixels = render(shape, size)
        for bpp in depths:
            data = png(pixels) if bpp == "png" else dib(pixels, bpp)
            images.append((size, 32 if bpp == "png" else bpp, data))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, bpp, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 16 if bpp == 4 else 0, 0, 1, bpp, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    button_plan = [(256, ["png"]), (48, [4, 8, 32]), (32, [4, 8, 32]), (24, [4, 8, 32]), (16, [4, 8, 32])]
    targets = {
        "default_app.ico": (default_app, [(s, [32, 8]) for s in (128, 64, 48, 32, 24, 16)]),
        "install_app.ico": (install_app, button_plan),
        "package_app.ico": (package_app, button_plan),
        "uninstall_app.ico": (uninstall_app, button_plan),
    }
    for name, (shape, plan) in targets.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(ico(shape, plan))


if __name__ == "__main__":
    main()
