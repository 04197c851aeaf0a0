#!/usr/bin/python3
# Counts the pixels of a screenshot's rectangle that differ from the rectangle's most common
# colour: "ink" drawn over a plain background. Reads the 8-bit, non-interlaced RGB/RGBA PNGs
# that gst-launch's pngenc writes, with the standard library only.
#   png-ink.py FILE X Y WIDTH HEIGHT     prints the number of ink pixels
import struct
import sys
import zlib
from collections import Counter


def rows(path, last):
    # Rows past `last` are not decoded: each row needs only those above it.
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit("%s is not a PNG" % path)
    pos, idat, header = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    channels = {2: 3, 6: 4}.get(colour)
    if depth != 8 or channels is None or interlace:
        raise SystemExit("%s: only 8-bit RGB or RGBA, not interlaced" % path)
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    previous = bytearray(stride)
    out = []
    for y in range(min(height, last)):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                pred = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + pred) & 0xFF
        out.append(bytes(line))
        previous = line
    return width, height, channels, out


def main():
    path = sys.argv[1]
    x, y, w, h = (int(v) for v in sys.argv[2:6])
    width, height, channels, lines = rows(path, y + h)
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    pixels = Counter()
    for line in lines[y0:y1]:
        for px in range(x0, x1):
            pixels[line[px * channels:px * channels + 3]] += 1
    if not pixels:
        print(0)
        return 0
    background = pixels.most_common(1)[0][0]
    print(sum(n for colour, n in pixels.items() if colour != background))
    return 0


if __name__ == "__main__":
    sys.exit(main())
