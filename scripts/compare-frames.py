#!/usr/bin/env python3
"""Compares two folders of frames (8-bit PNG files of the same names, RGB
or RGBA) pixel for pixel: for each frame the count of differing pixels, the
largest difference of one channel, and the pixels that differ by more than
the allowed levels.  Writes, for each frame, a picture of the two frames side
by side with their difference (amplified) into the output folder.

  compare-frames.py [--allow N] [--out FOLDER] FIRST_FOLDER SECOND_FOLDER NAME...

Exits 1 when a frame is missing or differs by more than N levels (default 1)
anywhere, 0 otherwise."""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from harness import png  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--allow", type=int, default=1)
    parser.add_argument("--out")
    parser.add_argument("first")
    parser.add_argument("second")
    parser.add_argument("names", nargs="+")
    args = parser.parse_args()

    failed = 0
    for name in args.names:
        try:
            w1, h1, a = png.read(os.path.join(args.first, name))
            w2, h2, b = png.read(os.path.join(args.second, name))
        except (OSError, ValueError) as e:
            print(f"{name}: {e}")
            failed += 1
            continue
        if (w1, h1) != (w2, h2):
            print(f"{name}: sizes differ, {w1}x{h1} and {w2}x{h2}")
            failed += 1
            continue
        differing = beyond = largest = 0
        worst = []
        diff_rows = []
        for y in range(h1):
            diff_row = bytearray(w1 * 3)
            for x in range(w1):
                d = max(abs(a[y][x * 3 + c] - b[y][x * 3 + c]) for c in range(3))
                if d:
                    differing += 1
                    largest = max(largest, d)
                if d > args.allow:
                    beyond += 1
                    if len(worst) < 8:
                        worst.append(f"({x},{y}) {a[y][x*3:x*3+3].hex()} vs {b[y][x*3:x*3+3].hex()}")
                level = min(255, d * 32)
                diff_row[x * 3:x * 3 + 3] = bytes((level, level, level))
            diff_rows.append(diff_row)
        verdict = "ok" if beyond == 0 else "DIFFERS"
        print(f"{name}: {differing} of {w1 * h1} pixels differ, largest difference {largest}, "
              f"{beyond} beyond {args.allow}: {verdict}")
        for line in worst:
            print(f"    {line}")
        if beyond:
            failed += 1
        if args.out:
            os.makedirs(args.out, exist_ok=True)
            rows = [a[y] + b[y] + bytes(diff_rows[y]) for y in range(h1)]
            png.write(os.path.join(args.out, "side-by-side-" + name), w1 * 3, h1, b"".join(rows))
    print(f"frames compared: {len(args.names)}, beyond {args.allow} level(s): {failed}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
