"""The saver seen from outside: a stand-in desktop of four coloured
quarters on the root window, a picture for its list, and the questions the
end-to-end cases ask of the screen (is the water drawn everywhere, does the
desktop show through it, did a click reveal the picture)."""
import os
import struct

from harness.checks import check
from harness.shot import hexc, looks_like, rgb
from harness.wait import wait_until

# The stand-in desktop: four coloured quarters.
QUARTERS = (0xC83C3C, 0x3CA0DC, 0xF0C83C, 0x50B45A)
# A colour no frame of water shows flat over the whole screen.
UNDRAWN = 0x00FF01
# The picture's two colours (magenta_bitmap), as the water shows them.
MAGENTA = (rgb(0xDC28C8), rgb(0x781462))


def desktop_rects(w, h):
    return [(QUARTERS[0], (0, 0, w // 2, h // 2)), (QUARTERS[1], (w // 2, 0, w - w // 2, h // 2)),
            (QUARTERS[2], (0, h // 2, w // 2, h - h // 2)), (QUARTERS[3], (w // 2, h // 2, w - w // 2, h - h // 2))]


def desktop_colour(px, py, w, h):
    return rgb(QUARTERS[(1 if px >= w // 2 else 0) + (2 if py >= h // 2 else 0)])


def quarter_points(w, h):
    """The middles of the four quarters."""
    return [(w // 4, h // 4), (3 * w // 4, h // 4), (w // 4, 3 * h // 4), (3 * w // 4, 3 * h // 4)]


def magenta_bitmap(path, w, h):
    """A picture for the image list: magenta with dark stripes (24-bit BMP)."""
    row = bytearray()
    for px in range(w):
        stripe = (px // 40) % 4 == 0
        row += bytes((110, 20, 120) if stripe else (200, 40, 220))  # blue, green, red
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = bytes(row) * h
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def is_magenta(p):
    return any(looks_like(p, m, 40) for m in MAGENTA)


def windows_of_class(x, klass, min_width=1):
    """The display's mapped windows of a class (the program's name), wider
    than min_width."""
    return [w for w in x.windows() if w["class"].lower() == klass.lower() and w["width"] > min_width]


def drawn_over(x, seconds=30, step=0.2):
    """Paints the whole screen in UNDRAWN and waits until a grid of points
    across it shows something else: the saver's frames cover the screen."""
    w, h = x.width, x.height
    grid = [(w * i // 8, h * j // 8) for i in range(1, 8) for j in range(1, 8)]
    x.paint_over_everything(UNDRAWN)

    def drawn():
        shot = x.screenshot()
        return all(shot.at(px, py) != rgb(UNDRAWN) for px, py in grid)

    return wait_until(drawn, seconds, step)


def shows_desktop(shot, points, w, h):
    return all(looks_like(shot.mean_around(px, py), desktop_colour(px, py, w, h), 12) for px, py in points)


def screenshot_showing_desktop(x, points, seconds=30):
    """The first screenshot where the desktop shows at the points (the last
    one taken when it never does)."""
    shot = [None]

    def shows():
        shot[0] = x.screenshot()
        return shows_desktop(shot[0], points, x.width, x.height)

    ok = wait_until(shows, seconds, 0.3)
    return shot[0], ok


def check_desktop(shot, points, w, h, where):
    for px, py in points:
        seen = shot.mean_around(px, py)
        want = desktop_colour(px, py, w, h)
        check(looks_like(seen, want, 12), "%s: %d,%d shows the desktop's %s (%s)" % (where, px, py, hexc(want),
                                                                                    hexc(seen)))


def revealed_around(x, cx, cy, seconds=40):
    """Waits until the picture shows around a click (three quarters of the
    points within 12 pixels magenta); the last screenshot and the counts
    (magenta, looked at)."""
    counts = [0, 0]

    def revealed():
        shot = x.screenshot()
        magenta = checked = 0
        for dy in range(-12, 13, 4):
            for dx in range(-12, 13, 4):
                checked += 1
                if is_magenta(shot.at(cx + dx, cy + dy)):
                    magenta += 1
        counts[0], counts[1] = magenta, checked
        return shot if magenta >= checked * 3 // 4 else None

    shot = wait_until(revealed, seconds, 0.25) or x.screenshot()
    return shot, counts[0], counts[1]


def keep(shot, folder, name, *rect):
    """A screenshot (or a rectangle of it) kept as folder/name.png."""
    os.makedirs(folder, exist_ok=True)
    shot.save_png(os.path.join(folder, name + ".png"), *rect)
