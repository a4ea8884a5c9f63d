#!/usr/bin/env python3
"""An independent reader of the PNG and BMP files the views write: prints the width, the
height and then the RGB of each pixel asked for as "x,y" (rows from the top)."""
import struct
import sys
import zlib


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        assert zlib.crc32(kind + body) & 0xFFFFFFFF == crc, "bad chunk CRC"
        if kind == b"IHDR":
            width, height, depth, color = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and color == 2, "expected 8-bit RGB"
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, rows, prev = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b, c = prev[i], prev[i - 3] if i >= 3 else 0
            line[i] = (line[i] + [0, a, b, (a + b) // 2, paeth(a, b, c)][f]) & 0xFF
        rows.append(line)
        prev = line
    return width, height, rows


def read_bmp(data):
    assert data[:2] == b"BM", "not a BMP"
    offset, = struct.unpack("<I", data[10:14])
    width, height, planes, bits = struct.unpack("<iiHH", data[18:30])
    assert bits == 24, "expected 24 bits"
    stride, rows = (width * 3 + 3) & ~3, []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        line = data[offset + src * stride:offset + src * stride + width * 3]
        rows.append(bytearray(v for i in range(0, len(line), 3) for v in (line[i + 2], line[i + 1], line[i])))
    return width, abs(height), rows


def main():
    data = open(sys.argv[1], "rb").read()
    width, height, rows = read_png(data) if data[:4] == b"\x89PNG" else read_bmp(data)
    print(width, height)
    for point in sys.argv[2:]:
        x, y = (int(v) for v in point.split(","))
        print(*rows[y][3 * x:3 * x + 3])


if __name__ == "__main__":
    main()
