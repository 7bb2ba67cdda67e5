#!/usr/bin/env python3
"""aquaveil /c on the real GTK dialogs, driven as a user would through the
accessibility interface (AT-SPI) on a private D-Bus session: open "Water
Surface Settings", change a check box and a trackbar, OK, OK, and find the
change in the settings file; Cancel instead changes nothing.  The water
dialog's preview follows Specular Light and Animation Speed within a second,
and Cancel leaves the settings file byte for byte as it was.

  atspi_settings_test.py --aquaveil PATH

Exits 77 (skipped) when there is no display, D-Bus or AT-SPI, unless
LM_REQUIRE_DISPLAY=1 asks for them, when it fails instead.
"""
import argparse
import fcntl
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import atspi, checks, png  # noqa: E402
from harness.display import screenshot  # noqa: E402
from harness.wait import wait_for  # noqa: E402


def give_up(why):
    sys.exit(checks.cannot_run(why))


class Session:
    """One run of `aquaveil /c` in a fresh home, registry and settings folder."""

    def __init__(self, aquaveil, settings=None):
        self.root = tempfile.mkdtemp(prefix="lumenmere-atspi-")
        self.settings = os.path.join(self.root, "settings")
        os.makedirs(self.settings)
        env = dict(os.environ)
        for name in ("home", "config", "data"):
            os.makedirs(os.path.join(self.root, name))
        env["HOME"] = os.path.join(self.root, "home")
        env["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        env["XDG_DATA_HOME"] = os.path.join(self.root, "data")
        env["GSETTINGS_BACKEND"] = "memory"
        # The preview draws on the display like the dialogs, whatever the
        # test runner chose for the saver's own tests.
        env.pop("SDL_VIDEODRIVER", None)
        env.pop("NO_AT_BRIDGE", None)
        registry = os.path.join(self.root, "registry.reg")
        env["LUMENMERE_REGISTRY"] = registry
        # The settings file goes where the installer would have pointed it.
        with open(registry, "w") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Tessolar\\Lumenmere]\n"installdir"="%s"\n' % self.settings)
        if settings is not None:
            with open(os.path.join(self.settings, "Lumenmere.ini"), "wb") as f:
                f.write(settings)
        self.process = subprocess.Popen([aquaveil, "/c"], env=env, cwd=self.root)

    def settings_file(self):
        path = os.path.join(self.settings, "Lumenmere.ini")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def finish(self):
        # A run that got stuck is ended; one that ended has its folder removed.
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.root, ignore_errors=True)


def water_settings(data):
    """(waterFlags, specularPower) of a settings file's water block."""
    root_length = struct.unpack_from("<I", data, 0)[0]
    tag = b"$saveconfigwater$\0"
    assert data[root_length + 4:root_length + 4 + len(tag)].lower() == tag, "no water block"
    body = root_length + 4 + len(tag)
    flags = struct.unpack_from("<I", data, body + 16)[0]
    power = struct.unpack_from("<i", data, body + 36)[0]
    return flags, power


WATER_DROP = 32
SPECULAR = 4


def water_values(data):
    """(waterFlags, specularPower, animationSpeed) of a settings file's water block."""
    root_length = struct.unpack_from("<I", data, 0)[0]
    tag = b"$saveconfigwater$\0"
    assert data[root_length + 4:root_length + 4 + len(tag)].lower() == tag, "no water block"
    body = root_length + 4 + len(tag)
    return (struct.unpack_from("<I", data, body + 16)[0], struct.unpack_from("<i", data, body + 36)[0],
            struct.unpack_from("<i", data, body + 20)[0])


def grab(x, y, width, height):
    """The screen's pixels in a rectangle: (width, height, RGB bytes)."""
    return screenshot().rgb(x, y, width, height)


def save(picture, path):
    png.write(path, *picture)


def bright_share(picture):
    """The share of bright pixels: a picture drawn, not the black of a window still empty."""
    width, height, data = picture
    bright = total = 0
    for row in range(0, height, 2):
        base = row * width * 3
        for col in range(0, width, 2):
            p = base + col * 3
            total += 1
            if data[p] > 180 and data[p + 1] > 180:
                bright += 1
    return bright / max(total, 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--aquaveil", required=True)
    parser.add_argument("--screenshots", default=None)
    parser.add_argument("--display-lock", default=None)
    args = parser.parse_args()
    args.aquaveil = os.path.abspath(args.aquaveil)
    if args.screenshots is None:
        args.screenshots = os.path.join(os.path.dirname(os.path.dirname(args.aquaveil)), "screenshots")
    os.makedirs(args.screenshots, exist_ok=True)

    if not os.environ.get("DISPLAY"):
        give_up("no X display")
    why = atspi.private_session()
    if why:
        give_up(why)
    pyatspi, why = atspi.load()
    if why:
        give_up(why)
    find, window = atspi.find, atspi.window

    def click(root, name, role="push button"):
        control = wait_for("%s %r" % (role, name), lambda: find(root, name, role))
        atspi.press(control)
        return control

    def change_water(ok):
        menu = wait_for("the settings menu", lambda: window("Lumenmere Settings"))
        click(menu, "Water Surface Settings")
        water = wait_for("the water dialog", lambda: window("Water Surface Settings"))
        drop = click(water, "Water Drop", "check box")
        wait_for("Water Drop checked", lambda: drop.getState().contains(pyatspi.STATE_CHECKED), 10)
        power = wait_for("the Specular Power slider", lambda: find(water, "Specular Power", "slider"))
        power.queryValue().currentValue = 80
        wait_for("the slider at 80", lambda: abs(power.queryValue().currentValue - 80) < 0.5, 10)
        click(water, "OK" if ok else "Cancel")
        wait_for("the water dialog to close", lambda: window("Water Surface Settings") is None, 10)
        return menu

    failures = []

    def case(name, body):
        try:
            body()
            print("PASS: %s" % name)
        except AssertionError as e:
            print("FAIL: %s: %s" % (name, e))
            print("  on the desktop: %s" % atspi.desktop_summary())
            failures.append(name)

    # The settings file must be read before the session's folder goes.
    def ok_then_ok_reading():
        s = Session(args.aquaveil)
        data = None
        try:
            menu = change_water(ok=True)
            click(menu, "OK")
            assert s.process.wait(timeout=30) == 0, "aquaveil /c did not end cleanly"
            data = s.settings_file()
        finally:
            s.finish()
        assert data is not None, "OK, OK wrote no settings file"
        flags, power = water_settings(data)
        assert flags & WATER_DROP, "Water Drop is not on in the file (flags %#x)" % flags
        assert power == 80, "specular power %d, not 80" % power

    def water_cancel_then_ok():
        s = Session(args.aquaveil)
        data = None
        try:
            menu = change_water(ok=False)
            click(menu, "OK")
            assert s.process.wait(timeout=30) == 0, "aquaveil /c did not end cleanly"
            data = s.settings_file()
        finally:
            s.finish()
        assert data is not None, "OK of the menu wrote no settings file"
        flags, power = water_settings(data)
        assert not flags & WATER_DROP and power == 35, "Cancel changed the water settings (%#x, %d)" % (flags, power)

    def menu_cancel():
        s = Session(args.aquaveil)
        data = b""
        try:
            menu = change_water(ok=True)
            click(menu, "Cancel")
            assert s.process.wait(timeout=30) == 0, "aquaveil /c did not end cleanly"
            data = s.settings_file()
        finally:
            s.finish()
        assert data is None, "Cancel of the menu wrote the settings file"

    shots = args.screenshots

    def preview_follows_the_controls_and_cancel_keeps_the_file():
        # Settings of the user's own, which must come through byte for byte:
        # a picture, and drops that keep the water moving.
        picture = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "source", "bmp",
                               "rgb16-565.bmp")
        seed_dir = tempfile.mkdtemp(prefix="lumenmere-seed-")
        seed = os.path.join(seed_dir, "Lumenmere.ini")
        subprocess.run([os.path.join(os.path.dirname(args.aquaveil), "aqsettings"), "set", seed,
                        "water.waterFlags=33", "images.playMode=1", "images.file=" + os.path.abspath(picture)],
                       check=True)
        with open(seed, "rb") as f:
            before = f.read()
        shutil.rmtree(seed_dir, ignore_errors=True)
        s = Session(args.aquaveil, settings=before)
        after = None
        try:
            menu = wait_for("the settings menu", lambda: window("Lumenmere Settings"))
            click(menu, "Water Surface Settings")
            water = wait_for("the water dialog", lambda: window("Water Surface Settings"))
            preview = wait_for("the preview", lambda: find(water, "Preview"))
            box = preview.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            assert box.width > 100 and box.height > 80, "the preview is %dx%d" % (box.width, box.height)

            def shot():
                return grab(box.x, box.y, box.width, box.height)

            first = wait_for("the preview to show the water",
                             lambda: (lambda p: p if bright_share(p) > 0.01 else None)(shot()), 30)
            save(first, os.path.join(shots, "water-preview-1-opened.png"))

            def previews():
                """The preview processes drawing now, with the water settings each reads."""
                out = []
                for pid in os.listdir("/proc"):
                    if not pid.isdigit():
                        continue
                    try:
                        with open("/proc/%s/cmdline" % pid, "rb") as f:
                            words = f.read().split(b"\0")
                        if words[0].decode() != args.aquaveil or b"/p" not in words:
                            continue
                        with open("/proc/%s/environ" % pid, "rb") as f:
                            env = dict(e.split(b"=", 1) for e in f.read().split(b"\0") if b"=" in e)
                        with open(env[b"LUMENMERE_SETTINGS_FILE"], "rb") as f:
                            out.append((int(pid), words, water_values(f.read())))
                    except (OSError, KeyError, ValueError, AssertionError):
                        continue
                return out

            def follows(what, check):
                """A preview with the change within a second, and the water drawn once the one it
                replaced has gone.  (On calm water a change of these settings is slight to the eye:
                what is checked is that the water shown is drawn from the changed settings.)"""
                started = time.time()
                found = wait_for(what, lambda: [p for p in previews() if check(p[2])], 5)
                took = time.time() - started
                assert b"--max-fps" in found[0][1] and b"30" in found[0][1], "the preview is not paced: %s" % found[0][1]
                wait_for("the replaced preview to end", lambda: len(previews()) == 1, 10)
                assert check(previews()[0][2]), "the preview left is not the changed one"
                picture = wait_for("the new preview to draw",
                                   lambda: (lambda p: p if bright_share(p) > 0.01 else None)(shot()), 10)
                took_drawn = time.time() - started
                print("  %s: a preview with it after %.2f s, its picture after %.2f s" % (what, took, took_drawn))
                assert took <= 1.0, "%s: the preview took %.2f s to follow" % (what, took)
                return picture

            specular = click(water, "Enable Speclar Light", "check box")
            wait_for("Specular Light checked", lambda: specular.getState().contains(pyatspi.STATE_CHECKED), 10)
            lit = follows("Specular Light", lambda v: v[0] & SPECULAR)
            save(lit, os.path.join(shots, "water-preview-2-specular.png"))

            speed = wait_for("the Animation Speed slider", lambda: find(water, "Animation Speed", "slider"))
            speed.queryValue().currentValue = 100
            fast = follows("Animation Speed", lambda v: v[0] & SPECULAR and v[2] == 100)
            save(fast, os.path.join(shots, "water-preview-3-fast.png"))
            dialog_box = water.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            save(grab(dialog_box.x, dialog_box.y, dialog_box.width, dialog_box.height),
                 os.path.join(shots, "water-preview-dialog.png"))

            click(water, "Cancel")
            wait_for("the water dialog to close", lambda: window("Water Surface Settings") is None, 10)
            click(menu, "Cancel")
            assert s.process.wait(timeout=30) == 0, "aquaveil /c did not end cleanly"
            after = s.settings_file()
            # No preview outlives the program.
            leftover = subprocess.run(["pgrep", "-f", "%s /p" % args.aquaveil], capture_output=True, text=True)
            assert not leftover.stdout.strip(), "previews still running: %s" % leftover.stdout
        finally:
            s.finish()
        assert after == before, "Cancel changed the settings file"

    # The screen is looked at and the dialogs take the focus: no other test's
    # window may come in between meanwhile.
    if args.display_lock:
        lock = open(args.display_lock, "a+")
        fcntl.flock(lock, fcntl.LOCK_EX)
    case("OkAndOkKeepTheCheckBoxAndTrackbar", ok_then_ok_reading)
    case("CancelOfTheWaterDialogChangesNothing", water_cancel_then_ok)
    case("CancelOfTheMenuWritesNothing", menu_cancel)
    case("ThePreviewFollowsTheControlsAndCancelKeepsTheFile", preview_follows_the_controls_and_cancel_keeps_the_file)
    print("%d passed, %d failed" % (4 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
