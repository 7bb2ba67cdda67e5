#!/usr/bin/env python3
"""The Windows saver, aquaveil.scr, started under wine as Windows starts a
screen saver, on the test run's private X display, and driven as a user
would: XTest for the pointer and keys, screenshots of the root window
(xwd) for what shows, the window tree (xwininfo) for what is there.

    wine_endtoend.py CASE --saver SCR --aqsettings EXE --preview-host EXE
                     --song MP3 --tone-check PY --screenshots DIR

CASE is TestMode, FullMode, Preview, Settings or PasswordChange.  Every
verdict comes from what the test sees itself (pixels, windows, the
program's own words and exit status); wine's exit code alone proves
nothing.  Without a display the test is skipped (77), or fails when
LM_REQUIRE_DISPLAY=1 or CI=true.
"""
import argparse
import ctypes
import importlib.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

# ---- reporting ------------------------------------------------------------

failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    sys.stdout.flush()
    if not ok:
        failures.append(what)
    return ok


class Abort(Exception):
    """A failure after which the rest of the case cannot run."""


def require(ok, what):
    if not check(ok, what):
        raise Abort(what)


def wait_until(predicate, seconds, step=0.2):
    deadline = time.monotonic() + seconds
    while True:
        result = predicate()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(step)


# ---- the X display --------------------------------------------------------


class Display:
    """The few Xlib and XTest calls the test needs, through ctypes."""

    def __init__(self, name):
        self.x = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        x = self.x
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for f in ("XDefaultRootWindow", "XCreatePixmap", "XStringToKeysym"):
            getattr(x, f).restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XCreatePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
        x.XCreateGC.restype = ctypes.c_void_p
        x.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
        x.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
        x.XSetSubwindowMode.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        x.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                     ctypes.c_uint, ctypes.c_uint]
        x.XFreeGC.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x.XFreePixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSetWindowBackgroundPixmap.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XSetWindowBackground.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
        x.XClearWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        for f in ("XDefaultScreen",):
            getattr(x, f).argtypes = [ctypes.c_void_p]
        for f in ("XDisplayWidth", "XDisplayHeight", "XDefaultDepth"):
            getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.name = name
        self.d = x.XOpenDisplay(name.encode())
        if not self.d:
            raise OSError("the display %s cannot be opened" % name)
        screen = x.XDefaultScreen(self.d)
        self.root = x.XDefaultRootWindow(self.d)
        self.width = x.XDisplayWidth(self.d, screen)
        self.height = x.XDisplayHeight(self.d, screen)
        self.depth = x.XDefaultDepth(self.d, screen)
        n = [ctypes.c_int() for _ in range(4)]
        if not self.xtst.XTestQueryExtension(self.d, *[ctypes.byref(v) for v in n]):
            raise OSError("the display %s has no XTest" % name)

    def close(self):
        self.x.XCloseDisplay(self.d)

    def _fill(self, drawable, rects, include_inferiors=False):
        gc = self.x.XCreateGC(self.d, drawable, 0, None)
        if include_inferiors:
            self.x.XSetSubwindowMode(self.d, gc, 1)  # IncludeInferiors: over every window
        for colour, (rx, ry, rw, rh) in rects:
            self.x.XSetForeground(self.d, gc, colour)
            self.x.XFillRectangle(self.d, drawable, gc, rx, ry, rw, rh)
        self.x.XFreeGC(self.d, gc)

    def set_desktop(self, rects):
        """Makes the root window's own background show the rectangles: the
        desktop a screen DC sees, under every window (nothing covers it)."""
        pixmap = self.x.XCreatePixmap(self.d, self.root, self.width, self.height, self.depth)
        self._fill(pixmap, [(0, (0, 0, self.width, self.height))] + rects)
        self.x.XSetWindowBackgroundPixmap(self.d, self.root, pixmap)
        self.x.XFreePixmap(self.d, pixmap)
        self.x.XClearWindow(self.d, self.root)
        self.x.XSync(self.d, 0)

    def clear_desktop(self):
        self.x.XSetWindowBackground(self.d, self.root, 0)
        self.x.XClearWindow(self.d, self.root)
        self.x.XSync(self.d, 0)

    def paint_over_everything(self, colour):
        self._fill(self.root, [(colour, (0, 0, self.width, self.height))], include_inferiors=True)
        self.x.XSync(self.d, 0)

    def move(self, px, py):
        self.xtst.XTestFakeMotionEvent(self.d, -1, px, py, 0)
        self.x.XSync(self.d, 0)

    def click(self, px, py):
        self.move(px, py)
        time.sleep(0.1)
        self.xtst.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.x.XSync(self.d, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeButtonEvent(self.d, 1, 0, 0)
        self.x.XSync(self.d, 0)

    def key(self, name):
        code = self.x.XKeysymToKeycode(self.d, self.x.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.d, code, 1, 0)
        self.x.XSync(self.d, 0)
        time.sleep(0.05)
        self.xtst.XTestFakeKeyEvent(self.d, code, 0, 0)
        self.x.XSync(self.d, 0)

    def screenshot(self):
        return Shot(subprocess.run(["xwd", "-root", "-silent", "-display", self.name], check=True,
                                   stdout=subprocess.PIPE).stdout)

    def windows(self):
        """The mapped children of the root: dicts of id, name, class, x, y,
        width, height."""
        text = subprocess.run(["xwininfo", "-root", "-children", "-display", self.name], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, universal_newlines=True).stdout
        found = []
        for line in text.splitlines():
            m = re.match(r'\s+(0x[0-9a-f]+) (?:"(.*)"|\(has no name\)): \((?:"([^"]*)" "([^"]*)")?\)\s+'
                         r'(\d+)x(\d+)\+(-?\d+)\+(-?\d+)', line)
            if not m:
                continue
            info = subprocess.run(["xwininfo", "-id", m.group(1), "-display", self.name], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, universal_newlines=True).stdout
            if "IsViewable" not in info:
                continue
            # The position from the full report: the tree line's is relative.
            ax = re.search(r"Absolute upper-left X:\s+(-?\d+)", info)
            ay = re.search(r"Absolute upper-left Y:\s+(-?\d+)", info)
            found.append({"id": m.group(1), "name": m.group(2) or "", "class": m.group(4) or "",
                          "width": int(m.group(5)), "height": int(m.group(6)),
                          "x": int(ax.group(1)) if ax else int(m.group(7)),
                          "y": int(ay.group(1)) if ay else int(m.group(8))})
        return found


class Shot:
    """A screenshot read from xwd's output (ZPixmap, 24 or 32 bits a pixel)."""

    def __init__(self, data):
        h = struct.unpack(">25I", data[:100])
        header, self.width, self.height = h[0], h[4], h[5]
        byte_order, bits, self.stride, ncolours = h[7], h[11], h[12], h[19]
        if bits not in (24, 32):
            raise ValueError("xwd: %d bits a pixel (%s)" % (bits, h))
        self.step = bits // 8
        self.pixels = data[header + ncolours * 12:]
        # Which bytes of a pixel hold red, green and blue.
        self.order = (2, 1, 0) if byte_order == 0 else (self.step - 3, self.step - 2, self.step - 1)

    def at(self, px, py):
        i = py * self.stride + px * self.step
        r, g, b = self.order
        return (self.pixels[i + r], self.pixels[i + g], self.pixels[i + b])

    def mean_around(self, px, py, radius=6):
        total = [0, 0, 0]
        n = 0
        for j in range(py - radius, py + radius + 1):
            for i in range(px - radius, px + radius + 1):
                p = self.at(i, j)
                for c in range(3):
                    total[c] += p[c]
                n += 1
        return tuple(t // n for t in total)

    def save_png(self, path):
        rows = []
        r, g, b = self.order
        for y in range(self.height):
            src = self.pixels[y * self.stride:y * self.stride + self.width * self.step]
            row = bytearray(self.width * 3)
            row[0::3] = src[r::self.step]
            row[1::3] = src[g::self.step]
            row[2::3] = src[b::self.step]
            rows.append(b"\0" + bytes(row))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)
        print("screenshot: %s" % path)


def rgb(colour):
    return ((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF)


def looks_like(a, b, tolerance):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def hexc(c):
    return "#%02X%02X%02X" % tuple(c)


# The stand-in desktop: four coloured quarters.
QUARTERS = (0xC83C3C, 0x3CA0DC, 0xF0C83C, 0x50B45A)


def desktop_rects(w, h):
    return [(QUARTERS[0], (0, 0, w // 2, h // 2)), (QUARTERS[1], (w // 2, 0, w - w // 2, h // 2)),
            (QUARTERS[2], (0, h // 2, w // 2, h - h // 2)), (QUARTERS[3], (w // 2, h // 2, w - w // 2, h - h // 2))]


def desktop_colour(px, py, w, h):
    return rgb(QUARTERS[(1 if px >= w // 2 else 0) + (2 if py >= h // 2 else 0)])


# A colour no frame of water shows flat over the whole screen.
UNDRAWN = 0x00FF01


# ---- the saver ------------------------------------------------------------


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Program:
    """One run of a Windows program under wine, its output in files."""

    def __init__(self, command, env, workdir, name):
        self.out_path = os.path.join(workdir, name + ".out")
        self.err_path = os.path.join(workdir, name + ".err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(["wine"] + command, env=env, stdout=out, stderr=err,
                                            stdin=subprocess.DEVNULL, start_new_session=True)
        self.status = None

    def running(self):
        if self.status is None:
            self.status = self.process.poll()
        return self.status is None

    def wait_end(self, seconds):
        return wait_until(lambda: not self.running(), seconds, 0.1)

    def gone(self):
        """No process of its group is left (wine's own children included)."""
        try:
            os.killpg(self.process.pid, 0)
            return False
        except ProcessLookupError:
            return True

    def stop(self):
        if self.running():
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    def errors(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def output(self):
        with open(self.out_path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def frames_rendered(self):
        m = re.search(r"(\d+) frames rendered", self.errors())
        return int(m.group(1)) if m else -1


class Run:
    def __init__(self, args, display, workdir):
        self.args = args
        self.x = display
        self.workdir = workdir
        self.env = dict(os.environ)
        self.env["LUMENMERE_FRAME_REPORT"] = "1"
        self.env.setdefault("WINEDEBUG", "-all")
        self.programs = []

    def settings(self, name, *pairs):
        """Writes a settings file with the Windows aqsettings and makes the
        saver runs read it."""
        path = os.path.join(self.workdir, name + ".ini")
        # (Written through a path with forward slashes: the Windows build's
        # atomic writer finds no folder in a path with backslashes.)
        p = subprocess.run(["wine", self.args.aqsettings, "set", windows_path(path).replace("\\", "/")] + list(pairs),
                           env=self.env,
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        require(os.path.isfile(path), "aqsettings wrote the settings %s" % " ".join(pairs) + ("" if os.path.isfile(
            path) else ": " + p.stdout))
        self.env["LUMENMERE_SETTINGS_FILE"] = windows_path(path)

    def start(self, name, *switches, env=None):
        name = "%d-%s" % (len(self.programs) + 1, name)
        program = Program([self.args.saver] + list(switches), env or self.env, self.workdir, name)
        self.programs.append(program)
        return program

    def saver_windows(self):
        return [w for w in self.x.windows() if w["class"].lower() == "aquaveil.scr" and w["width"] > 1]

    def wait_saver_window(self, program, seconds=60):
        found = wait_until(lambda: self.saver_windows() or not program.running(), seconds, 0.25)
        return self.saver_windows() if found else []

    def wait_frames(self, frames=2):
        """Paints the whole screen in UNDRAWN and waits for the saver to draw
        over a grid of points across it, `frames` times."""
        w, h = self.x.width, self.x.height
        grid = [(w * i // 8, h * j // 8) for i in range(1, 8) for j in range(1, 8)]
        for _ in range(frames):
            self.x.paint_over_everything(UNDRAWN)

            def drawn():
                shot = self.x.screenshot()
                return all(shot.at(px, py) != rgb(UNDRAWN) for px, py in grid)

            if not wait_until(drawn, 30, 0.2):
                return False
        return True

    def screenshot_showing_desktop(self, points, seconds=30):
        w, h = self.x.width, self.x.height
        shot = [None]

        def shows():
            shot[0] = self.x.screenshot()
            return all(looks_like(shot[0].mean_around(px, py), desktop_colour(px, py, w, h), 12) for px, py in points)

        wait_until(shows, seconds, 0.3)
        return shot[0]

    def keep(self, shot, name):
        os.makedirs(self.args.screenshots, exist_ok=True)
        shot.save_png(os.path.join(self.args.screenshots, name + ".png"))

    def check_desktop(self, shot, points, where):
        w, h = self.x.width, self.x.height
        for px, py in points:
            seen = shot.mean_around(px, py)
            want = desktop_colour(px, py, w, h)
            check(looks_like(seen, want, 12), "%s: %d,%d shows the desktop's %s (%s)" % (where, px, py, hexc(want),
                                                                                        hexc(seen)))

    def check_ended(self, program, what, code=0, seconds=30):
        require(program.wait_end(seconds), "%s: the saver ended" % what)
        check(program.status == code, "%s: exit status %s, %d expected" % (what, program.status, code))
        check(wait_until(program.gone, 10, 0.1), "%s: no process of the run is left" % what)

    def stop_all(self):
        for program in self.programs:
            program.stop()


def magenta_bitmap(path, w, h):
    """The picture of the image list: magenta with dark stripes (24-bit BMP)."""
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


# ---- the cases ------------------------------------------------------------


def case_test_mode(run):
    """/t: one window over the screen, the desktop under calm water, a click
    reveals the picture, only Escape ends it."""
    x = run.x
    w, h = x.width, x.height
    picture = os.path.join(run.workdir, "magenta.bmp")
    magenta_bitmap(picture, w, h)
    run.settings("test", "images.clear=1", "images.file=" + windows_path(picture), "images.playMode=1",
                 "images.randomizeOrder=0", "mp3.listEnabled=0")
    x.set_desktop(desktop_rects(w, h))
    x.move(w // 2, h // 2)
    program = run.start("test", "/t")
    windows = run.wait_saver_window(program)
    require(len(windows) == 1, "one saver window (%s)\n%s" % (windows, program.errors()))
    win = windows[0]
    check(win["name"] == "Rillglass", "the window is called Rillglass (%r)" % win["name"])
    check((win["x"], win["y"], win["width"], win["height"]) == (0, 0, w, h),
          "the window covers the screen: %dx%d+%d+%d" % (win["width"], win["height"], win["x"], win["y"]))
    # What shows from now on is the saver's drawing, not the root window.
    x.clear_desktop()
    require(run.wait_frames(2), "the saver draws frames over the whole window\n" + program.errors())

    points = [(w // 4, h // 4), (3 * w // 4, h // 4), (w // 4, 3 * h // 4), (3 * w // 4, 3 * h // 4),
              (w // 10, h // 2 - 20)]
    shot = run.screenshot_showing_desktop(points)
    run.keep(shot, "test-mode-desktop")
    run.check_desktop(shot, points, "calm water")

    # A key other than Escape does not end the test mode.
    x.key("a")
    check(not program.wait_end(1.5), "a key other than Escape leaves /t running")

    cx, cy = w // 4 + 20, h // 4
    x.click(cx, cy)
    counts = [0, 0]

    def revealed():
        s = x.screenshot()
        magenta = checked = 0
        for dy in range(-12, 13, 4):
            for dx in range(-12, 13, 4):
                p = s.at(cx + dx, cy + dy)
                checked += 1
                if looks_like(p, rgb(0xDC28C8), 40) or looks_like(p, rgb(0x781462), 40):
                    magenta += 1
        counts[0], counts[1] = magenta, checked
        return s if magenta >= checked * 3 // 4 else None

    shot = wait_until(revealed, 40, 0.25) or x.screenshot()
    run.keep(shot, "test-mode-after-click")
    check(counts[0] >= counts[1] * 3 // 4,
          "the click revealed the picture around it: %d of %d points magenta" % (counts[0], counts[1]))
    far = shot.mean_around(3 * w // 4, 3 * h // 4)
    check(looks_like(far, desktop_colour(3 * w // 4, 3 * h // 4, w, h), 12),
          "far from the click the desktop is still there (%s)" % hexc(far))

    # Nor do moves of the mouse (more than the six that end /s).
    for step in range(1, 9):
        x.move(w // 2 + 9 * step, h // 2 + 6 * step)
        time.sleep(0.15)
    check(not program.wait_end(1.5), "moves of the mouse leave /t running")
    x.key("Escape")
    run.check_ended(program, "Escape")
    frames = program.frames_rendered()
    check(frames > 1, "frames rendered: %d" % frames)


def case_full_mode(run):
    """/s: one window over the display, the desktop under the water, the song
    heard; a key or the sixth move of the mouse ends it, and the music with
    it.  Without a sound server it runs silent, and its drops reveal the
    configured picture."""
    x = run.x
    w, h = x.width, x.height
    tone = load_tone_check(run.args.tone_check)
    monitor = os.environ.get("LM_SOUND_MONITOR")
    require(monitor and os.environ.get("PULSE_SERVER"),
            "a private sound server (run through scripts/test.sh --windows)")
    points = [(w // 4, h // 4), (3 * w // 4, h // 4), (w // 4, 3 * h // 4), (3 * w // 4, 3 * h // 4)]
    picture = os.path.join(run.workdir, "magenta.bmp")
    magenta_bitmap(picture, w, h)
    music = ["mp3.clear=1", "mp3.file=" + windows_path(run.args.song), "mp3.playMode=1", "mp3.randomizeOrder=0",
             "mp3.listEnabled=1"]
    on_desktop = ["images.listEnabled=0"] + music
    # Drops (flag 32) fall once the mouse has been still for 10 s; each
    # seeds the cross-fade to the picture.
    with_picture = ["images.clear=1", "images.file=" + windows_path(picture), "images.playMode=1",
                    "images.randomizeOrder=0", "water.waterFlags=33"] + music

    def by_key(program):
        x.key("a")

    def by_mouse(program):
        # Five moves to new places leave it running; the sixth ends it.
        for step in range(1, 6):
            x.move(w // 2 + 7 * step, h // 2 + 5 * step)
            time.sleep(0.3)
        check(program.running(), "five moves of the mouse leave /s running")
        for step in range(6, 12):
            x.move(w // 2 + 7 * step, h // 2 + 5 * step)
            if program.wait_end(0.3):
                break

    def magenta_share(shot):
        grid = [(w * (i + 0.5) // 32, h * (j + 0.5) // 24) for i in range(32) for j in range(24)]
        hits = sum(1 for px, py in grid
                   if looks_like(shot.at(int(px), int(py)), rgb(0xDC28C8), 40) or
                   looks_like(shot.at(int(px), int(py)), rgb(0x781462), 40))
        return hits / len(grid)

    no_server = "unix:/nonexistent/lumenmere-no-sound-server"
    rows = [
        # name, settings, how it ends, the saver's sound server, song heard
        ("key", on_desktop, by_key, None, True),
        ("mouse", on_desktop, by_mouse, None, True),
        ("silent", with_picture, by_key, no_server, False),
    ]
    for name, settings, end, server, song in rows:
        print("-- /s: %s" % name)
        run.settings("full-" + name, *settings)
        env = dict(run.env)
        if server:
            env["PULSE_SERVER"] = server
        x.set_desktop(desktop_rects(w, h))
        x.move(w // 2, h // 2)
        heard_path = os.path.join(run.workdir, "heard-%s.raw" % name)
        heard = open(heard_path, "wb")
        rec = subprocess.Popen(["parec", "--device=" + monitor, "--format=s16le", "--rate=%d" % tone.RATE,
                                "--channels=1", "--raw", "--latency-msec=20"], stdout=heard)
        try:
            # The recording runs before the first sound.
            wait_until(lambda: os.path.getsize(heard_path) >= tone.RATE // 5 or rec.poll() is not None, 10, 0.05)
            program = run.start("full-" + name, "/s", env=env)
            windows = run.wait_saver_window(program)
            require(len(windows) == 1, "one saver window (%s)\n%s" % (windows, program.errors()))
            win = windows[0]
            check((win["x"], win["y"], win["width"], win["height"]) == (0, 0, w, h),
                  "the window covers the display: %dx%d+%d+%d" % (win["width"], win["height"], win["x"], win["y"]))
            x.clear_desktop()
            require(run.wait_frames(2), "the saver draws frames over the whole display\n" + program.errors())
            shot = run.screenshot_showing_desktop(points)
            run.keep(shot, "full-mode-desktop-" + name)
            run.check_desktop(shot, points, "full mode")
            if settings is with_picture:
                share = [0.0]

                def revealed():
                    s = x.screenshot()
                    share[0] = magenta_share(s)
                    return s if share[0] >= 0.05 else None

                shot = wait_until(revealed, 60, 1.0) or x.screenshot()
                run.keep(shot, "full-mode-picture-" + name)
                check(share[0] >= 0.05, "the drops revealed the picture: %.0f%% of a grid magenta" % (share[0] * 100))
            else:
                # The song is two seconds of 1 kHz: let it play through.
                start = time.monotonic()
                wait_until(lambda: time.monotonic() - start > 3 or not program.running(), 4)
            check(program.running(), "the saver runs until told to end")
            end(program)
            run.check_ended(program, "ended " + end.__name__.replace("_", " the "))
            ended_at = os.path.getsize(heard_path)
            frames = program.frames_rendered()
            check(frames > 1, "frames rendered: %d" % frames)
            # What the sink plays once the saver is gone (after its last
            # buffer and the recording's latency).
            wait_until(lambda: os.path.getsize(heard_path) > ended_at + tone.RATE * 2 * 3 // 2, 10, 0.05)
        finally:
            rec.terminate()
            rec.wait()
            heard.close()
        with open(heard_path, "rb") as f:
            data = f.read()
        samples = list(struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2]))
        during = samples[:ended_at // 2]
        after = samples[ended_at // 2 + tone.RATE // 2:]
        if song:
            verdict, ok = song_heard(tone, during, 1000.0, 1.0)
            check(ok, "the song was heard: " + verdict)
        else:
            loud = sum(1 for v in during if abs(v) > 500)
            check(len(during) > tone.RATE and loud == 0,
                  "nothing heard from a saver without a sound server: %d loud samples in %.2f s" %
                  (loud, len(during) / tone.RATE))
        loud = sum(1 for v in after if abs(v) > 500)
        check(len(after) >= tone.RATE and loud == 0,
              "silence from half a second after the end: %d loud samples in %.2f s" % (loud, len(after) / tone.RATE))


def song_heard(tone, samples, hz, min_seconds):
    """Whether the recording holds min_seconds of the tone.  The pitch is
    measured over the stretches where it sounds (1 ms pieces that reach a
    fifth of full scale), so gaps in the playback (a machine too busy to
    keep the sound buffer filled) do not bend it; the gaps are counted and
    told."""
    piece = tone.RATE // 1000
    sounding = [max(abs(v) for v in samples[i:i + piece]) > 6500 for i in range(0, len(samples) - piece + 1, piece)]
    runs = []
    start = None
    for i, on in enumerate(sounding + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            runs.append((start, i))
            start = None
    crossings = seconds = 0.0
    for a, b in runs:
        if b - a < 20:
            continue
        stretch = samples[a * piece:b * piece]
        crossings += sum(1 for i in range(1, len(stretch)) if (stretch[i - 1] < 0) != (stretch[i] < 0))
        seconds += (len(stretch) - 1) / tone.RATE
    heard = sum(sounding) / 1000.0
    gaps = max(0, len(runs) - 1)
    if heard < min_seconds or seconds == 0:
        return "%.2f s sounding, %.2f s needed" % (heard, min_seconds), False
    measured = crossings / 2 / seconds
    # The tone's power against its neighbours, in the longest stretch.
    a, b = max(runs, key=lambda r: r[1] - r[0])
    probe = samples[a * piece:a * piece + min(b - a, 50) * piece]
    on = tone.goertzel(probe, hz)
    off = max(tone.goertzel(probe, hz / 2), tone.goertzel(probe, hz * 1.5), tone.goertzel(probe, hz * 0.75))
    ratio = on / max(off, 1e-9)
    ok = abs(measured - hz) <= hz * 0.03 and ratio > 100
    return ("%.2f s sounding in %d stretches (%d gaps), zero crossings give %.1f Hz (%.0f Hz expected), "
            "tone/neighbour power %.0f" % (heard, len(runs), gaps, measured, hz, ratio)), ok


def load_tone_check(path):
    spec = importlib.util.spec_from_file_location("tone_check", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def case_preview(run):
    """/p HWND: the preview's child window inside another program's window,
    its device drawing; a closed or wrong handle is named."""
    host = Program([run.args.preview_host, "4000", "60000"], run.env, run.workdir, "host")
    run.programs.append(host)
    said = wait_until(lambda: re.search(r"^host (\d+)$", host.output(), re.M) or not host.running(), 60, 0.1)
    require(said and host.running(), "the preview host made its window: " + host.output())
    handle = said.group(1)
    program = run.start("preview", "/p", handle)
    child = wait_until(lambda: re.search(r"^child (\d+) (\d+)x(\d+) process (\d+) \(host process (\d+)\)$",
                                         host.output(), re.M) or not host.running(), 60, 0.1)
    require(child, "the preview made a child window in the host's window: " + host.output() + program.errors())
    check((child.group(2), child.group(3)) == ("320", "240"),
          "the child fills the host's 320x240 (%sx%s)" % (child.group(2), child.group(3)))
    check(child.group(4) != child.group(5), "the child is the saver's, not the host's own")
    # Closing the host's window takes the preview with it: the saver ends.
    require(host.wait_end(30), "the host closed its window: " + host.output())
    check(host.status == 0 and "host closed" in host.output(), "the host ended cleanly: " + host.output())
    run.check_ended(program, "the host's window closed")
    frames = program.frames_rendered()
    check(frames > 0, "the preview's device drew frames: %d" % frames)

    # The same handle once its window is gone, and one that is no number.
    for arg, said in [(handle, "no window " + handle), ("abc", "invalid window id 'abc'")]:
        program = run.start("bad-preview", "/p", arg)
        run.check_ended(program, "/p " + arg, code=1)
        check(said in program.errors(), "/p %s says %r: %s" % (arg, said, program.errors().strip()))


def case_settings(run):
    """/c and no switch: the settings menu opens over the screen (no saver
    window comes with it); Escape cancels it and the program ends with 0."""
    x = run.x
    for switches, name in [(["/c"], "c"), ([], "no-switch")]:
        print("-- aquaveil.scr %s" % " ".join(switches))
        program = run.start("settings-" + name, *switches)
        menus = wait_until(lambda: [win for win in x.windows() if win["name"] == "Lumenmere Settings"] or
                           not program.running(), 60, 0.25)
        require(program.running() and menus, "the settings menu \"Lumenmere Settings\" is shown: %s\n%s" % (
            x.windows(), program.errors()))
        menu = menus[0]
        check(menu["width"] < x.width and menu["height"] < x.height,
              "the menu is a dialog: %dx%d" % (menu["width"], menu["height"]))
        centre_x, centre_y = menu["x"] + menu["width"] // 2, menu["y"] + menu["height"] // 2
        # The window is centred with its frame; the X window shows its client
        # area only (no window manager draws the caption), half a caption lower.
        check(abs(centre_x - x.width // 2) <= 8 and 0 <= centre_y - x.height // 2 <= 20,
              "the menu is centred on the screen: its client area's centre at %d,%d" % (centre_x, centre_y))
        time.sleep(1)
        run.keep(x.screenshot(), "settings-menu-" + name)
        check(not any(win["name"] == "Rillglass" for win in x.windows()), "no saver window comes with the menu")
        check(program.running(), "the program waits for the menu")
        # Keys go where the pointer is when no one set the focus.
        x.move(centre_x, centre_y)
        x.key("Escape")
        run.check_ended(program, "Escape on the settings menu")
        check(not any(win["name"] == "Lumenmere Settings" for win in x.windows()), "the menu is gone")


def case_password_change(run):
    """/a: the password change of the system's MPR.DLL, where there is one;
    the saver shows nothing of its own and ends."""
    x = run.x
    for switches in (["/a"], ["/a", "99"]):
        what = " ".join(switches)
        program = run.start("password", *switches)
        seen = []

        def ended():
            seen.extend(win for win in run.saver_windows() if win not in seen)
            return not program.running()

        wait_until(ended, 30, 0.1)
        run.check_ended(program, what)
        check(not seen, "%s shows no saver window: %s" % (what, seen))
        check(program.frames_rendered() <= 0, "%s draws no frames" % what)


CASES = {"TestMode": case_test_mode, "FullMode": case_full_mode, "Preview": case_preview,
         "Settings": case_settings, "PasswordChange": case_password_change}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("saver", "aqsettings", "preview-host", "song", "tone-check", "screenshots"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    required = os.environ.get("LM_REQUIRE_DISPLAY") == "1" or os.environ.get("CI") == "true"
    name = os.environ.get("DISPLAY")
    try:
        if not name:
            raise OSError("no X display (run through scripts/test.sh --windows)")
        display = Display(name)
    except OSError as e:
        print("%s: %s" % ("FAILED" if required else "skipped", e))
        return 1 if required else 77
    if not shutil.which("wine"):
        print("FAILED: no wine")
        return 1
    workdir = tempfile.mkdtemp(prefix="aquaveil-wine-")
    run = Run(args, display, workdir)
    try:
        CASES[args.case](run)
    except Abort:
        pass
    finally:
        run.stop_all()
        display.clear_desktop()
        for program in run.programs:
            err = program.errors().strip()
            if err:
                print("-- %s's standard error:\n%s" % (os.path.basename(program.err_path), err))
        display.close()
        shutil.rmtree(workdir, ignore_errors=True)
    if failures:
        print("wine end-to-end %s: %d FAILED" % (args.case, len(failures)))
        return 1
    print("wine end-to-end %s: passed" % args.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
