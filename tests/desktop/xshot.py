#!/usr/bin/env python3
"""Reads an XWD screenshot (as `xwd` writes it, 24 or 32 bits a pixel,
TrueColor) and answers questions about it for the end-to-end tests:

  xshot.py stats SHOT.xwd [X Y W H]
      prints the share of pixels that are not black in the region
  xshot.py match SHOT.xwd PICTURE.ppm X Y W H
      prints the share of the region's pixels within 48 per channel of the
      picture scaled to the region (nearest pixel)
  xshot.py png SHOT.xwd OUT.png
      writes the screenshot as a PNG, for people to look at
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness.shot import Shot  # noqa: E402


def read_ppm(path):
    data = open(path, 'rb').read()
    parts = data.split(maxsplit=4)
    if parts[0] != b'P6':
        raise SystemExit('xshot: not a P6 picture')
    w, h = int(parts[1]), int(parts[2])
    pixels = parts[4][:w * h * 3]
    return w, h, pixels


def region(args, width, height):
    if len(args) >= 4:
        x, y, w, h = (int(a) for a in args[:4])
    else:
        x, y, w, h = 0, 0, width, height
    return x, y, w, h


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    command, path = sys.argv[1], sys.argv[2]
    try:
        shot = Shot.read(path)
    except ValueError as e:
        raise SystemExit('xshot: %s' % e)
    if command == 'stats':
        x0, y0, w, h = region(sys.argv[3:], shot.width, shot.height)
        lit = sum(1 for y in range(y0, y0 + h) for x in range(x0, x0 + w) if max(shot.at(x, y)) > 24)
        print('%.3f' % (lit / float(w * h)))
    elif command == 'match':
        pw, ph, pixels = read_ppm(sys.argv[3])
        x0, y0, w, h = region(sys.argv[4:], shot.width, shot.height)
        close = 0
        for y in range(y0, y0 + h):
            py = (y - y0) * ph // h
            for x in range(x0, x0 + w):
                px = (x - x0) * pw // w
                i = (py * pw + px) * 3
                want = pixels[i:i + 3]
                got = shot.at(x, y)
                if all(abs(got[c] - want[c]) <= 48 for c in range(3)):
                    close += 1
        print('%.3f' % (close / float(w * h)))
    elif command == 'png':
        shot.save_png(sys.argv[3])
    else:
        raise SystemExit(__doc__)


if __name__ == '__main__':
    main()
