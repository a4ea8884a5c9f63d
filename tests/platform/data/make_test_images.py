#!/usr/bin/env python3
"""Writes the images the platform and framework tests decode. Encoded here, independently
of the decoders under test; the pixel rules are restated in tests/platform/testimages.h.
Run from this folder; the outputs are committed."""
import struct
import zlib


def png(width, height, pixel):
    """RGBA PNG; pixel(x, y) -> (r, g, b, a)."""
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def dib(width, height, bpp, pixel, palette=None, transparent=lambda x, y: False, with_mask=True):
    """An icon DIB (height doubled, bottom-up) with colour bits and an AND mask."""
    stride = ((width * bpp + 31) // 32) * 4
    mstride = ((width + 31) // 32) * 4
    pal = b""
    if bpp <= 8:
        pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in palette)
    rows = []
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            v = pixel(x, y)
            if bpp == 32:
                r, g, b, a = v
                row[x * 4:x * 4 + 4] = bytes((b, g, r, a))
            elif bpp == 24:
                r, g, b = v[:3]
                row[x * 3:x * 3 + 3] = bytes((b, g, r))
            else:
                bit = x * bpp
                row[bit // 8] |= v << (8 - bpp - bit % 8)
        rows.append(bytes(row))
    masks = []
    for y in reversed(range(height)):
        row = bytearray(mstride)
        for x in range(width):
            if transparent(x, y):
                row[x // 8] |= 0x80 >> (x % 8)
        masks.append(bytes(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, bpp, 0, 0, 0, 0, len(palette or []), 0)
    return header + pal + b"".join(rows) + (b"".join(masks) if with_mask else b"")


def ico(images):
    """images: list of (width, height, bpp, data)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for (w, h, bpp, data) in images:
        out += struct.pack("<BBBBHHII", w % 256, h % 256, 0, 0, 1, bpp, len(data), offset + len(body))
        body += data
    return out + body


# Toolbar strip: three 16x15 images side by side; image k is solid COLOURS[k], except
# pixel (0, 0) of each image, which is transparent.
COLOURS = [(255, 0, 0), (0, 160, 0), (0, 0, 255)]


def strip(x, y):
    k = x // 16
    if x % 16 == 0 and y == 0:
        return (0, 0, 0, 0)
    return COLOURS[k] + (255,)


# The icon: every image is filled with a colour that tells which entry it came from.
#  16x16 32 bpp: (16, 0, 0) with alpha 200; pixel (1, 1) alpha 0
#  24x24 24 bpp: (24, 0, 0), mask makes column 0 transparent
#  32x32  8 bpp: (32, 8, 0) from the palette, mask makes row 0 transparent
#  32x32 32 bpp: (32, 32, 0) opaque, no mask
#  48x48  4 bpp: (48, 4, 0) from the palette
#  64x64 PNG:    (64, 0, 0) opaque, pixel (2, 3) is (1, 2, 3, 4)
def icon_images():
    return [
        (16, 16, 32, dib(16, 16, 32, lambda x, y: (16, 0, 0, 0 if (x, y) == (1, 1) else 200))),
        (24, 24, 24, dib(24, 24, 24, lambda x, y: (24, 0, 0), transparent=lambda x, y: x == 0)),
        (32, 32, 8, dib(32, 32, 8, lambda x, y: 1, palette=[(0, 0, 0), (32, 8, 0)], transparent=lambda x, y: y == 0)),
        (32, 32, 32, dib(32, 32, 32, lambda x, y: (32, 32, 0, 255), with_mask=False)),
        (48, 48, 4, dib(48, 48, 4, lambda x, y: 3, palette=[(0, 0, 0)] * 3 + [(48, 4, 0)])),
        (64, 64, 32, png(64, 64, lambda x, y: (1, 2, 3, 4) if (x, y) == (2, 3) else (64, 0, 0, 255))),
    ]


def bmp24(width, height, pixel):
    stride = ((width * 24 + 31) // 32) * 4
    rows = b""
    for y in reversed(range(height)):
        row = bytearray(stride)
        for x in range(width):
            r, g, b = pixel(x, y)
            row[x * 3:x * 3 + 3] = bytes((b, g, r))
        rows += bytes(row)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(info) + len(rows), 0, 0, 14 + len(info)) + info + rows


if __name__ == "__main__":
    with open("toolbar.png", "wb") as f:
        f.write(png(48, 15, strip))
    with open("app.ico", "wb") as f:
        f.write(ico(icon_images()))
    # 5 x 3, pixel (x, y) = (x * 40, y * 80, 7)
    with open("small.bmp", "wb") as f:
        f.write(bmp24(5, 3, lambda x, y: (x * 40, y * 80, 7)))
