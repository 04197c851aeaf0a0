#!/usr/bin/python3
# Counts the pixels of a rectangle that differ between two screenshots of the same size: a
# picture that moves between them. Reads the PNGs as png-ink.py does.
#   png-diff.py FIRST SECOND X Y WIDTH HEIGHT     prints the number of changed pixels
import importlib.util
import os
import sys

spec = importlib.util.spec_from_file_location("png_ink", os.path.join(os.path.dirname(__file__), "png-ink.py"))
png_ink = importlib.util.module_from_spec(spec)
spec.loader.exec_module(png_ink)


def main():
    x, y, w, h = (int(v) for v in sys.argv[3:7])
    width, height, channels, first = png_ink.rows(sys.argv[1], y + h)
    width2, height2, channels2, second = png_ink.rows(sys.argv[2], y + h)
    if (width, height) != (width2, height2):
        raise SystemExit("the screenshots differ in size")
    x0, y0 = max(0, x), max(0, y)
    x1, y1 = min(width, x + w), min(height, y + h)
    changed = 0
    for a, b in zip(first[y0:y1], second[y0:y1]):
        for px in range(x0, x1):
            if a[px * channels:px * channels + 3] != b[px * channels2:px * channels2 + 3]:
                changed += 1
    print(changed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
