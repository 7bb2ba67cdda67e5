"""The X display the programs under test show on: the pointer and keys
through XTest (as a user's), the root window's background as a stand-in
desktop, the mapped windows (xwininfo) and screenshots (xwd)."""
import ctypes
import os
import re
import select
import signal
import subprocess
import time

from harness.shot import Shot


def screenshot(name=None):
    """The whole screen of a display (DISPLAY's by default), read with xwd."""
    return Shot(subprocess.run(["xwd", "-root", "-silent"] + (["-display", name] if name else []), check=True,
                               stdout=subprocess.PIPE).stdout)


class Display:
    """The few Xlib and XTest calls the tests need, through ctypes."""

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
        x.XDefaultScreen.argtypes = [ctypes.c_void_p]
        for f in ("XDisplayWidth", "XDisplayHeight", "XDefaultDepth"):
            getattr(x, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGetInputFocus.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int)]
        x.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        x.XKeycodeToKeysym.restype = ctypes.c_ulong
        x.XKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int]
        x.XKeysymToString.restype = ctypes.c_char_p
        x.XKeysymToString.argtypes = [ctypes.c_ulong]
        x.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_ulong]
        x.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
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

    @classmethod
    def of_environment(cls, hint="run through scripts/test.sh"):
        """The display DISPLAY names; OSError when there is none."""
        name = os.environ.get("DISPLAY")
        if not name:
            raise OSError("no X display (%s)" % hint)
        return cls(name)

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
        """Makes the root window's own background show the rectangles
        ((0xRRGGBB, (x, y, w, h)) pairs): the desktop a screen DC sees, under
        every window (nothing covers it)."""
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

    def xdotool(self, *args):
        """Keys and text as xdotool types them (chords such as shift+Home,
        whole strings at a typist's pace)."""
        subprocess.run(["xdotool"] + list(args), env=dict(os.environ, DISPLAY=self.name), check=False)

    def screenshot(self):
        return screenshot(self.name)

    def input_state(self):
        """What decides where a key goes, in words: the window that has the
        keyboard focus, the keys held down, and whether another client
        holds the keyboard or the pointer grabbed."""
        focus = ctypes.c_ulong()
        revert = ctypes.c_int()
        self.x.XGetInputFocus(self.d, ctypes.byref(focus), ctypes.byref(revert))
        named = {0: "None (keys are thrown away)", 1: "PointerRoot (keys go under the pointer)"}
        if focus.value in named:
            where = named[focus.value]
        else:
            info = subprocess.run(["xwininfo", "-id", hex(focus.value), "-display", self.name],
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, universal_newlines=True).stdout
            title = re.search(r'xwininfo: Window id: \S+ (.*)', info)
            where = "%s %s%s" % (hex(focus.value), title.group(1) if title else "(gone)",
                                 " (the root window)" if focus.value == self.root else "")
        keymap = ctypes.create_string_buffer(32)
        self.x.XQueryKeymap(self.d, keymap)
        held = []
        for code in range(8, 256):
            if keymap.raw[code // 8] & (1 << (code % 8)):
                name = self.x.XKeysymToString(self.x.XKeycodeToKeysym(self.d, code, 0))
                held.append(name.decode() if name else "keycode %d" % code)
        # A grab of our own succeeds only when no other client holds one.
        keyboard = self.x.XGrabKeyboard(self.d, self.root, 0, 1, 1, 0)
        if keyboard == 0:
            self.x.XUngrabKeyboard(self.d, 0)
        pointer = self.x.XGrabPointer(self.d, self.root, 0, 0, 1, 1, 0, 0, 0)
        if pointer == 0:
            self.x.XUngrabPointer(self.d, 0)
        self.x.XSync(self.d, 0)
        grabs = {0: "free", 1: "grabbed by another client", 2: "invalid time", 3: "not viewable", 4: "frozen"}
        return ("keyboard focus: %s\nkeys held down: %s\nkeyboard: %s; pointer: %s" %
                (where, ", ".join(held) or "none", grabs.get(keyboard, keyboard), grabs.get(pointer, pointer)))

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


class PrivateDisplay:
    """A virtual X display of a test's own (Xvfb), so that what other tests
    leave on theirs (a window holding the focus, a key held down, a grab)
    cannot reach it.  Wine's Direct3D draws on it through Mesa."""

    def __init__(self, size="1024x768x24"):
        read_end, write_end = os.pipe()
        try:
            self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", size,
                                             "-nolisten", "tcp"], pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                            start_new_session=True)
        finally:
            os.close(write_end)
        number = b""
        deadline = time.monotonic() + 30
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 1.0)
            if ready:
                piece = os.read(read_end, 16)
                if not piece:
                    break
                number += piece
        os.close(read_end)
        if not number.strip().isdigit():
            self.close()
            raise OSError("no private X display could be started (Xvfb)")
        self.name = ":" + number.strip().decode()

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
