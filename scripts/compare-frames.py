#!/usr/bin/env python3
"""Compares two folders of frames (8-bit RGB or RGBA PNG files of the same
names) pixel for pixel: for each frame the count of differing pixels, the
largest difference of one channel, and the pixels that differ by more than
the allowed levels.  Writes, for each frame, a picture of the two frames side
by side with their difference (amplified) into the output folder.

  compare-frames.py [--allow N] [--out FOLDER] FIRST_FOLDER SECOND_FOLDER NAME...

Exits 1 when a frame is missing or differs by more than N levels (default 1)
anywhere, 0 otherwise."""
import argparse
import os
import struct
import sys
import zlib


def read_png(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB or RGBA without interlacing is read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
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
                pred = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line[j] for i in range(width) for j in range(i * channels, i * channels + 3)))
        previous = line
    return width, height, rows


def write_png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")
    with open(path + ".part", "wb") as f:
        f.write(png)
    os.replace(path + ".part", path)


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
            w1, h1, a = read_png(os.path.join(args.first, name))
            w2, h2, b = read_png(os.path.join(args.second, name))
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
            write_png(os.path.join(args.out, "side-by-side-" + name), w1 * 3, h1, rows)
    print(f"frames compared: {len(args.names)}, beyond {args.allow} level(s): {failed}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
