#!/usr/bin/env python3
"""The Windows saver, aquaveil.scr, started under wine as Windows starts a
screen saver, on an X display, prefix and wineserver of the case's own,
and driven as a user
would: XTest for the pointer and keys, screenshots of the root window
(xwd) for what shows, the window tree (xwininfo) for what is there.

    wine_endtoend.py CASE --saver SCR --aqsettings EXE --preview-host EXE
                     --song MP3 --screenshots DIR

CASE is TestMode, ScaledDisplay, FullMode, Preview, Settings or
PasswordChange.  Every
verdict comes from what the test sees itself (pixels, windows, the
program's own words and exit status); wine's exit code alone proves
nothing.  When the saver does not end, the
log says what it was doing (harness.wine: the focus, the keys held, every
thread's stack).  Without Xvfb the test is skipped (77), or fails when
LM_REQUIRE_DISPLAY=1 or CI=true.
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import checks, saver, sound  # noqa: E402
from harness.checks import Abort, check, require  # noqa: E402
from harness.saver import desktop_colour, magenta_bitmap  # noqa: E402
from harness.shot import hexc, looks_like  # noqa: E402
from harness.wait import wait_until  # noqa: E402
from harness.wine import Isolated, windows_path  # noqa: E402


class Run:
    """One case: the saver started under wine on the display, the programs
    it started, and the screenshots it keeps."""

    def __init__(self, args, display, workdir, launcher):
        self.args = args
        self.x = display
        self.workdir = workdir
        self.launcher = launcher
        self.env = dict(launcher.env)
        self.env["LUMENMERE_FRAME_REPORT"] = "1"
        self.programs = []

    def settings(self, name, *pairs):
        """Writes a settings file with the Windows aqsettings and makes the
        saver runs read it."""
        path = os.path.join(self.workdir, name + ".ini")
        # (Written through a path with forward slashes: the Windows build's
        # atomic writer finds no folder in a path with backslashes.)
        p = self.launcher.run([self.args.aqsettings, "set", windows_path(path).replace("\\", "/")] + list(pairs),
                              env=self.env)
        require(os.path.isfile(path), "aqsettings wrote the settings %s" % " ".join(pairs) + ("" if os.path.isfile(
            path) else ": " + p.stdout + p.stderr))
        self.env["LUMENMERE_SETTINGS_FILE"] = windows_path(path)

    def start(self, name, *switches, env=None, program=None):
        name = "%d-%s" % (len(self.programs) + 1, name)
        started = self.launcher.start([program or self.args.saver] + list(switches), self.workdir, name,
                                      env=env or self.env)
        self.programs.append(started)
        return started

    def saver_windows(self):
        return saver.windows_of_class(self.x, "aquaveil.scr")

    def wait_saver_window(self, program, seconds=60):
        found = wait_until(lambda: self.saver_windows() or not program.running(), seconds, 0.25)
        return self.saver_windows() if found else []

    def wait_frames(self, frames=2):
        """Paints the whole screen in UNDRAWN and waits for the saver to draw
        over a grid of points across it, `frames` times."""
        return all(saver.drawn_over(self.x) for _ in range(frames))

    def screenshot_showing_desktop(self, points, seconds=30):
        return saver.screenshot_showing_desktop(self.x, points, seconds)[0]

    def keep(self, shot, name):
        saver.keep(shot, self.args.screenshots, name)

    def check_desktop(self, shot, points, where):
        saver.check_desktop(shot, points, self.x.width, self.x.height, where)

    def check_ended(self, program, what, code=0, seconds=30):
        require(self.launcher.ends(program, seconds, self.x), "%s: the saver ended" % what)
        check(program.status == code, "%s: exit status %s, %d expected" % (what, program.status, code))
        check(wait_until(program.gone, 10, 0.1), "%s: no process of the run is left" % what)

    def stop_all(self):
        for program in self.programs:
            program.stop()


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
    x.set_desktop(saver.desktop_rects(w, h))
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
    shot, magenta, looked = saver.revealed_around(x, cx, cy)
    run.keep(shot, "test-mode-after-click")
    check(magenta >= looked * 3 // 4,
          "the click revealed the picture around it: %d of %d points magenta" % (magenta, looked))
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


def case_scaled_display(run):
    """/t on a display scaled to 150 % (144 dots per inch): the window
    covers the whole screen in physical pixels and its calm water shows the
    whole desktop, not the top-left two thirds that the scaled size of the
    screen would copy."""
    x = run.x
    w, h = x.width, x.height
    run.launcher.set_dpi(144)
    run.settings("scaled", "images.listEnabled=0", "mp3.listEnabled=0")
    x.set_desktop(saver.desktop_rects(w, h))
    x.move(w // 2, h // 2)
    program = run.start("scaled", "/t")
    windows = run.wait_saver_window(program)
    require(len(windows) == 1, "one saver window (%s)\n%s" % (windows, program.errors()))
    win = windows[0]
    check((win["x"], win["y"], win["width"], win["height"]) == (0, 0, w, h),
          "at 144 dpi the window covers the screen: %dx%d+%d+%d" % (win["width"], win["height"], win["x"], win["y"]))
    x.clear_desktop()
    require(run.wait_frames(2), "the saver draws frames over the whole window\n" + program.errors())
    # Besides the quarters' middles, points just right of and below the
    # middle and near the far corner: a snapshot of two thirds of the
    # screen, stretched or not, shows them wrong.
    points = saver.quarter_points(w, h) + [(w // 2 + w // 16, h // 4), (w // 4, h // 2 + h // 16),
                                           (w // 2 + w // 16, h // 2 + h // 16), (w - 24, h - 24)]
    shot = run.screenshot_showing_desktop(points)
    run.keep(shot, "test-mode-desktop-144dpi")
    run.check_desktop(shot, points, "calm water at 144 dpi")
    x.key("Escape")
    run.check_ended(program, "Escape at 144 dpi")


def case_full_mode(run):
    """/s: one window over the display, the desktop under the water, the song
    heard; a key or the sixth move of the mouse ends it, and the music with
    it.  Without a sound server it runs silent, and its drops reveal the
    configured picture."""
    x = run.x
    w, h = x.width, x.height
    rate = sound.RATE
    monitor = sound.server()
    require(monitor, "a private sound server (run through scripts/test.sh --windows)")
    points = saver.quarter_points(w, h)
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
        hits = sum(1 for px, py in grid if saver.is_magenta(shot.at(int(px), int(py))))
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
        x.set_desktop(saver.desktop_rects(w, h))
        x.move(w // 2, h // 2)
        heard = sound.Recording(monitor, os.path.join(run.workdir, "heard-%s.raw" % name))
        try:
            # The recording runs before the first sound.
            heard.start()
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
            ended_at = heard.size()
            frames = program.frames_rendered()
            check(frames > 1, "frames rendered: %d" % frames)
            # What the sink plays once the saver is gone (after its last
            # buffer and the recording's latency).
            wait_until(lambda: heard.size() > ended_at + rate * 2 * 3 // 2, 10, 0.05)
        finally:
            heard.stop()
        samples = heard.samples()
        during = samples[:ended_at // 2]
        after = samples[ended_at // 2 + rate // 2:]
        if song:
            verdict, ok = sound.tone_in_stretches(during, 1000.0, 1.0)
            check(ok, "the song was heard: " + verdict)
        else:
            loud = sum(1 for v in during if abs(v) > 500)
            check(len(during) > rate and loud == 0,
                  "nothing heard from a saver without a sound server: %d loud samples in %.2f s" %
                  (loud, len(during) / rate))
        loud = sum(1 for v in after if abs(v) > 500)
        check(len(after) >= rate and loud == 0,
              "silence from half a second after the end: %d loud samples in %.2f s" % (loud, len(after) / rate))


def case_preview(run):
    """/p HWND: the preview's child window inside another program's window,
    its device drawing; a closed or wrong handle is named."""
    host = run.start("host", "4000", "60000", program=run.args.preview_host)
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


CASES = {"TestMode": case_test_mode, "ScaledDisplay": case_scaled_display, "FullMode": case_full_mode, "Preview": case_preview,
         "Settings": case_settings, "PasswordChange": case_password_change}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("saver", "aqsettings", "preview-host", "song", "screenshots"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    if not shutil.which("wine"):
        print("FAILED: no wine")
        return 1
    # The case's own display, prefix and wineserver: what earlier tests
    # left behind on the run's cannot take its keys or hold its end.
    isolated = Isolated()
    try:
        display, wine = isolated.__enter__()
    except OSError as e:
        return checks.cannot_run(e)
    except Abort:
        return checks.summary("wine end-to-end %s" % args.case)
    workdir = tempfile.mkdtemp(prefix="aquaveil-wine-")
    run = Run(args, display, workdir, wine)
    try:
        CASES[args.case](run)
    except Abort:
        pass
    finally:
        wine.report(run.programs, display=display)
        run.stop_all()
        display.clear_desktop()
        isolated.__exit__(None, None, None)
        shutil.rmtree(workdir, ignore_errors=True)
    return checks.summary("wine end-to-end %s" % args.case)


if __name__ == "__main__":
    sys.exit(main())
