#!/usr/bin/env python3
"""The Windows settings program, aquaveil.scr /c, under wine on an X
display, prefix and wineserver of the case's own, its dialogs driven from outside by dialogdriver.exe
(tests/shell/windows/dialogdriver.cpp): the dialogs found by caption, their
controls read back and acted on as a user's clicks would.  What a run keeps
is read back as a user's next run would find it: the settings file beside
the program (aqsettings dump), the display settings in the registry (wine
reg query), a built copy by running it.

    wine_settings.py CASE --saver SCR --aqsettings EXE --driver EXE --screenshots DIR
                     [--scratch DIR]

CASE is Menu, WaterOkCancel, ListEdits, DisplaySettings or Standalone.  Each
case copies the saver into a folder of its own (the settings file is kept
beside a program whose folder can be written) and starts without the
product's registry key.  No window manager runs under Xvfb: the screenshots
(settings-wine-*.png) are the dialogs' client areas.  Without Xvfb the
test is skipped (77), or fails when LM_REQUIRE_DISPLAY=1 or CI=true.
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import checks, saver  # noqa: E402
from harness.checks import Abort, check, fail, require  # noqa: E402
from harness.wait import wait_until  # noqa: E402
from harness.wine import Isolated, windows_path  # noqa: E402

PRODUCT_KEY = r"HKCU\Software\Tessolar\Lumenmere"
MENU = "Lumenmere Settings"
WATER = "Water Surface Settings"
IMAGES = "Image list"
MP3S = "Mp3 File List"
DISPLAY = "Display Settings"
BUILDER = "Create standalone executable or screensaver"
OPEN = "Open File"

# Control ids of the dialogs' templates.
IDOK, IDCANCEL = 1, 2
MENU_WATER, MENU_MP3, MENU_IMAGES, MENU_DISPLAY, MENU_BUILD = 1023, 1022, 1031, 1028, 1032
RIPPLE_BOX, DROP_BOX, BOAT_BOX = 1032, 1038, 1034
SPECULAR_POWER, ANIMATION_SPEED, SURFACE_SIZE = 1031, 1015, 1016
LIST_ENABLE, LIST_MAX_FILES, LIST_PLAY_MODE, LIST_EDIT_FILES = 1045, 1046, 1041, 1048
LIST_FILES, LIST_DIRS = 1092, 1093
LIST_ADD_FILES, LIST_UP, LIST_DOWN, LIST_REMOVE, LIST_CLOSE = 1095, 1089, 1090, 1096, 1034
LIST_EDIT_DIRS, LIST_ADD_DIR = 1047, 1099
FILE_NAME = 1148  # the system's file chooser: its "File name" box
FOLDER_TREE = 14145  # the system's folder chooser: its tree of folders
BROWSE = "Browse for Folder"
DISPLAY_MODES, DISPLAY_NO_HARDWARE = 2011, 2005
BUILDER_OUTPUT, BUILDER_IMAGES = 1035, 1033
GREETING_TEXT = 1036


class Dialog:
    """What the driver read of one dialog."""

    def __init__(self, caption, lines):
        self.caption = caption
        self.client = None
        self.texts, self.classes, self.enabled, self.checks = {}, {}, {}, {}
        self.trackbars, self.combos, self.lists = {}, {}, {}
        for line in lines:
            words = line.split(" ")
            if words[0] == "dialog" and line.startswith("dialog %s client " % caption):
                self.client = tuple(int(v) for v in line.rsplit(" ", 4)[1:])
            elif words[0] == "control":
                m = re.match(r"control (-?\d+) (\S+) enabled=(\d) visible=(\d) text=(.*)$", line)
                cid = int(m.group(1))
                self.classes[cid] = m.group(2)
                self.enabled[cid] = m.group(3) == "1"
                self.texts[cid] = unescape(m.group(5))
            elif words[0] == "check":
                self.checks[int(words[1])] = int(words[2])
            elif words[0] == "trackbar" and len(words) == 5:
                self.trackbars[int(words[1])] = tuple(int(v) for v in words[2:])
            elif words[0] == "combo" and len(words) == 4:
                self.combos[int(words[1])] = {"selected": int(words[3]), "items": []}
            elif words[0] == "combo-item":
                self.combos[int(words[1])]["items"].append(unescape(line.split(" ", 3)[3]))
            elif words[0] == "listbox":
                sel = words[3][len("sel="):]
                self.lists[int(words[1])] = {"selected": [int(v) for v in sel.split(",")] if sel else [], "rows": []}
            elif words[0] == "list-item":
                self.lists[int(words[1])]["rows"].append(unescape(line.split(" ", 3)[3]))


def unescape(text):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "r": "\r"}.get(m.group(1), m.group(1)), text)


def row_path(row):
    """A list row without its number ("  3  C:\\x.bmp")."""
    return re.sub(r"^\s*\d+\s\s", "", row)


class Settings:
    """One case's run of the settings program in a folder of its own."""

    def __init__(self, args, display, workdir, launcher):
        self.args = args
        self.x = display
        self.workdir = workdir
        self.launcher = launcher
        self.env = dict(launcher.env)
        self.env.pop("LUMENMERE_SETTINGS_FILE", None)
        self.programs = []
        self.folder = os.path.join(workdir, "program")
        os.makedirs(self.folder)
        # The saver and its boat picture, as an installation has them.
        for name in (args.saver, os.path.join(os.path.dirname(args.saver), "boat.tga")):
            shutil.copy(name, self.folder)
        self.saver = os.path.join(self.folder, os.path.basename(args.saver))
        self.ini = os.path.join(self.folder, "Lumenmere.ini")
        # A fresh registry: no display settings, no install folder that
        # would send the settings file elsewhere.
        self.wine(["reg", "delete", PRODUCT_KEY, "/f"])
        require(self.registry() == {}, "no display settings in the registry before the case")
        # The driver finds dialogs by caption: none may be left from before.
        left = [w["name"] for w in display.windows() if w["name"] and w["width"] > 1 and w["height"] > 1]
        require(not left, "no windows are left on the display from before: %s" % left)

    def wine(self, command, timeout=180):
        """Runs a Windows program to its end; its output."""
        return self.launcher.run(command, timeout, env=self.env)

    def start(self, name, *switches, program=None, env=None):
        name = "%d-%s" % (len(self.programs) + 1, name)
        p = self.launcher.start([program or self.saver] + list(switches), self.workdir, name, env=env or self.env)
        self.programs.append(p)
        return p

    def drive(self, *commands):
        """Runs the driver; its lines.  The driver's own last word decides,
        not wine's exit status."""
        p = self.wine([self.args.driver] + list(commands))
        lines = p.stdout.replace("\r\n", "\n").splitlines()
        done = bool(lines) and lines[-1] == "dialogdriver: %d commands done" % len(commands)
        if not (done and p.returncode == 0):
            fail("the driver did %s:\n%s\n%s" % (" ".join(commands), "\n".join(lines), p.stderr[-2000:]))
        return lines

    def read(self, caption):
        return Dialog(caption, self.drive("dialog=" + caption, "list"))

    def open_from_menu(self, button, caption):
        """Clicks a button of the settings menu; the dialog it opens, read."""
        self.drive("dialog=" + MENU, "click=%d" % button, "dialog=" + caption + "=60")
        return self.read(caption)

    def close(self, caption, button):
        """Clicks a button of a dialog and waits until the dialog has gone."""
        self.drive("dialog=" + caption, "click=%d" % button, "gone=" + caption + "=30")

    def screenshot(self, dialog, name, must_paint=True):
        """The dialog's client area from a screenshot of the display, as a
        PNG in the screenshots folder; the whole shot for the checks."""
        x, y, w, h = dialog.client
        grid = [(x + w * i // 16, y + h * j // 16) for i in range(1, 16) for j in range(1, 16)]
        # A dialog that has painted: more than two colours in its client
        # area (a dialog just shown may not have yet).
        def painted():
            seen = self.x.screenshot()
            return len({seen.at(px, py) for px, py in grid}) > 2

        wait_until(painted, 10 if must_paint else 3, 0.3)
        time.sleep(0.8)  # the last paint of a control that just changed
        shot = self.x.screenshot()
        saver.keep(shot, self.args.screenshots, "settings-wine-%s" % name, x, y, w, h)
        colours = len({shot.at(px, py) for px, py in grid})
        if not must_paint:
            print("noticed: %s shows %d colours on a grid" % (dialog.caption, colours))
            return shot
        check(colours > 2, "%s: the client area at %d,%d %dx%d shows the dialog (%d colours on a grid)" % (
            dialog.caption, x, y, w, h, colours))
        return shot

    def dump(self):
        """The settings file as aqsettings reads it: key -> value, lists as
        lists of their entries."""
        p = self.wine([self.args.aqsettings, "dump", windows_path(self.ini)])
        values = {}
        for line in p.stdout.replace("\r\n", "\n").splitlines():
            key, _, value = line.partition("=")
            if key.endswith(("fileList", "dirList")):
                values.setdefault(key, []).append(value)
            else:
                values[key] = value
        if "water.waterFlags" not in values:
            fail("aqsettings read %s: %s %s" % (self.ini, p.stdout, p.stderr))
        return values

    def registry(self):
        """The product's display settings in the registry: {subkey: {name: value}}."""
        p = self.wine(["reg", "query", PRODUCT_KEY, "/s"])
        found = {}
        key = None
        for line in p.stdout.replace("\r\n", "\n").splitlines():
            if line.startswith("HKEY_"):
                key = line[len(PRODUCT_KEY.replace("HKCU", "HKEY_CURRENT_USER")):].lstrip("\\")
                found.setdefault(key, {})
            elif key is not None:
                m = re.match(r"\s{4}(.+?)\s{4}(REG_\w+)\s{4}(.*)$", line)
                if m:
                    found[key][m.group(1)] = m.group(3)
        return found

    def start_settings(self, name="settings"):
        program = self.start(name, "/c")
        self.drive("dialog=%s=60" % MENU)
        return program

    def end_settings(self, program, button, what):
        self.close(MENU, button)
        require(program.wait_end(30), "%s: the settings program ended" % what)
        check(program.status == 0, "%s: exit status %s" % (what, program.status))
        check(wait_until(program.gone, 10, 0.1), "%s: no process of the run is left" % what)

    def stop_all(self):
        for program in self.programs:
            program.stop()


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# ---- the cases ------------------------------------------------------------


def case_menu(s):
    """The settings menu opens each of its dialogs; each shows what it edits
    and closes again; Cancel ends the program with 0."""
    program = s.start_settings()
    menu = s.read(MENU)
    want = {MENU_WATER: "Water Surface Settings", MENU_MP3: "Mp3 Player Settings", MENU_IMAGES: "Image Settings",
            MENU_DISPLAY: "Display Settings", MENU_BUILD: "Build Standalone Executable File", IDOK: "OK",
            IDCANCEL: "Cancel"}
    for cid, text in want.items():
        check(menu.texts.get(cid) == text and menu.enabled.get(cid),
              "the menu's button %d says %r (%r)" % (cid, text, menu.texts.get(cid)))
    s.screenshot(menu, "menu")

    def water(d):
        check(set(d.checks) >= {RIPPLE_BOX, DROP_BOX, BOAT_BOX}, "the water effects' check boxes: %s" % d.checks)
        check([d.trackbars.get(i, (0, 0, 0))[1:] for i in (SPECULAR_POWER, ANIMATION_SPEED, SURFACE_SIZE)] ==
              [(1, 100), (1, 100), (60, 160)], "the three trackbars' ranges: %s" % d.trackbars)

    def file_list(d):
        modes = d.combos.get(LIST_PLAY_MODE, {}).get("items", [])
        check(len(modes) == 9 and modes[0] == "Random", "the nine play modes: %s" % modes)
        check(LIST_FILES in d.lists and LIST_DIRS in d.lists, "both lists are there: %s" % sorted(d.lists))
        check(d.texts.get(LIST_MAX_FILES, "").isdigit(), "the most files to play: %r" % d.texts.get(LIST_MAX_FILES))

    def display(d):
        modes = d.combos.get(DISPLAY_MODES, {}).get("items", [])
        check(modes[:1] == ["Automatic"] and all(re.match(r"\d+ by \d+, (16|32) bit color$", m) for m in modes[1:]),
              "the display modes: %s" % modes)

    def builder(d):
        check(d.texts.get(BUILDER_IMAGES) == "0 image file(s)", "no pictures yet: %r" % d.texts.get(BUILDER_IMAGES))
        check(d.texts.get(BUILDER_OUTPUT, "").lower().endswith("aquaveil.exe"),
              "the copy is offered as aquaveil.exe: %r" % d.texts.get(BUILDER_OUTPUT))

    rows = [
        # menu button, caption, the button that closes it, screenshot name, what it shows
        (MENU_WATER, WATER, IDCANCEL, "water", water),
        (MENU_IMAGES, IMAGES, LIST_CLOSE, "image-list", file_list),
        (MENU_MP3, MP3S, LIST_CLOSE, "mp3-list", file_list),
        (MENU_DISPLAY, DISPLAY, IDCANCEL, "display", display),
        (MENU_BUILD, BUILDER, IDCANCEL, "builder", builder),
    ]
    for button, caption, closing, name, shows in rows:
        print("-- %s" % caption)
        d = s.open_from_menu(button, caption)
        shows(d)
        s.screenshot(d, name)
        s.close(caption, closing)
        check(program.running(), "the program runs on after %s closed" % caption)
    s.end_settings(program, IDCANCEL, "Cancel on the menu")


def case_water_ok_cancel(s):
    """OK in the water dialog and OK in the menu save the trackbars and check
    boxes in Lumenmere.ini; Cancel in either leaves the file as it was."""
    print("-- OK saves")
    program = s.start_settings("ok")
    before = s.open_from_menu(MENU_WATER, WATER)
    speed = 77 if before.trackbars[ANIMATION_SPEED][0] != 77 else 33
    ripple = 1 - before.checks[RIPPLE_BOX]
    s.drive("dialog=" + WATER, "trackbar=%d=%d" % (ANIMATION_SPEED, speed), "check=%d=%d" % (RIPPLE_BOX, ripple),
            "check=%d=1" % DROP_BOX)
    shown = s.read(WATER)
    check(shown.trackbars[ANIMATION_SPEED][0] == speed and shown.checks[RIPPLE_BOX] == ripple,
          "the dialog shows the changes: speed %d, ripple %d" % (shown.trackbars[ANIMATION_SPEED][0],
                                                                 shown.checks[RIPPLE_BOX]))
    s.screenshot(shown, "water-changed")
    s.close(WATER, IDOK)
    check(not os.path.exists(s.ini), "nothing is written before the menu's OK")
    s.end_settings(program, IDOK, "OK on the menu")
    require(os.path.isfile(s.ini), "OK wrote %s" % s.ini)
    saved = s.dump()
    flags = int(saved["water.waterFlags"])
    check(saved["water.animationSpeed"] == str(speed), "the file holds the animation speed %d (%s)" % (
        speed, saved["water.animationSpeed"]))
    check((flags & 1) == ripple and (flags & 32) == 32, "the file holds ripple %d and drops on: flags %d" % (
        ripple, flags))

    # The next run shows what was saved; Cancel in the water dialog keeps the
    # file, then Cancel on the menu after an OK in the water dialog.
    kept = read_bytes(s.ini)
    for water_button, menu_button, what in [(IDCANCEL, IDOK, "Cancel in the water dialog, OK on the menu"),
                                            (IDOK, IDCANCEL, "OK in the water dialog, Cancel on the menu")]:
        print("-- " + what)
        program = s.start_settings("keep")
        again = s.open_from_menu(MENU_WATER, WATER)
        check(again.trackbars[ANIMATION_SPEED][0] == speed and again.checks[RIPPLE_BOX] == ripple,
              "the next run shows the saved speed %d and ripple %d (%d, %d)" % (
                  speed, ripple, again.trackbars[ANIMATION_SPEED][0], again.checks[RIPPLE_BOX]))
        s.drive("dialog=" + WATER, "trackbar=%d=%d" % (ANIMATION_SPEED, 12), "trackbar=%d=%d" % (SURFACE_SIZE, 150),
                "check=%d=%d" % (RIPPLE_BOX, 1 - ripple))
        s.close(WATER, water_button)
        s.end_settings(program, menu_button, what)
        check(read_bytes(s.ini) == kept, "%s: the file is unchanged, byte for byte" % what)


def case_list_edits(s):
    """The image list: three pictures added through the system's file
    chooser, one moved up, one moved down, one removed, and their folder
    added through the system's folder chooser and chosen; Close and OK keep
    the lists in that order, and the choice, in Lumenmere.ini."""
    pictures = os.path.join(s.workdir, "pictures")
    os.makedirs(pictures)
    names = ["first.bmp", "second.bmp", "third.bmp"]
    for name in names:
        saver.magenta_bitmap(os.path.join(pictures, name), 32, 24)
    paths = [windows_path(os.path.join(pictures, n)) for n in names]
    program = s.start_settings()
    d = s.open_from_menu(MENU_IMAGES, IMAGES)
    s.drive("dialog=" + IMAGES, "check=%d=1" % LIST_EDIT_FILES)
    check(d.lists[LIST_FILES]["rows"] == [], "the image list starts empty: %s" % d.lists[LIST_FILES]["rows"])
    for n, path in enumerate(paths):
        s.drive("dialog=" + IMAGES, "click=%d" % LIST_ADD_FILES, "dialog=%s=30" % OPEN)
        if n == 0:
            chooser = s.read(OPEN)
            check(FILE_NAME in chooser.classes, "the system's file chooser has its file name box (%s)" %
                  chooser.classes.get(FILE_NAME))
            s.screenshot(chooser, "open-file")
        s.drive("dialog=" + OPEN, "type=%d=%s" % (FILE_NAME, path), "click=%d" % IDOK, "gone=%s=30" % OPEN)

    def rows():
        return [row_path(r) for r in s.read(IMAGES).lists[LIST_FILES]["rows"]]

    check(rows() == paths, "the three pictures are in the list in the order added: %s" % rows())
    steps = [
        # what, the rows selected, the button, the list after it
        ("the third moved up", [2], LIST_UP, [paths[0], paths[2], paths[1]]),
        ("the first moved down", [0], LIST_DOWN, [paths[2], paths[0], paths[1]]),
        ("the second removed", [2], LIST_REMOVE, [paths[2], paths[0]]),
    ]
    for what, selected, button, after in steps:
        s.drive("dialog=" + IMAGES, "select=%d=%s" % (LIST_FILES, ",".join(str(i) for i in selected)),
                "click=%d" % button, "sleep=300")
        check(rows() == after, "%s: %s" % (what, rows()))
    d = s.read(IMAGES)
    numbers = [r.split()[0] for r in d.lists[LIST_FILES]["rows"]]
    check(numbers == ["1", "2"], "the rows are numbered anew: %s" % numbers)
    s.screenshot(d, "image-list-edited")

    # A folder through the system's folder chooser, opened down its tree as
    # a user does, then chosen as the one to play.
    folder = "My Computer/ (Z:)/" + "/".join(os.path.abspath(pictures).strip("/").split("/"))
    s.drive("dialog=" + IMAGES, "check=%d=1" % LIST_EDIT_DIRS, "click=%d" % LIST_ADD_DIR, "dialog=%s=30" % BROWSE,
            "tree=%d=%s" % (FOLDER_TREE, folder))
    # Under wine 8 the folder chooser opened from the settings program stays
    # black (its controls work; a plain program's chooser paints), with OLE
    # started on the settings' thread too: kept, told, not judged here.
    s.screenshot(s.read(BROWSE), "browse-folder", must_paint=False)
    s.drive("dialog=" + BROWSE, "click=%d" % IDOK, "gone=%s=30" % BROWSE)
    dirs = s.read(IMAGES).lists[LIST_DIRS]["rows"]
    check([row_path(r) for r in dirs] == [windows_path(pictures)], "the folder is in the folder list: %s" % dirs)
    s.drive("dialog=" + IMAGES, "select=%d=0" % LIST_DIRS)
    s.close(IMAGES, LIST_CLOSE)
    s.end_settings(program, IDOK, "OK on the menu")
    saved = s.dump()
    check(saved.get("images.dirList") == [windows_path(pictures)], "the saved folder list: %s" %
          saved.get("images.dirList"))
    check(saved.get("images.selectedDirs") == "0" and saved.get("images.editDirectories") == "1",
          "the chosen folder and the list being edited are saved: selected %s, editing folders %s" % (
              saved.get("images.selectedDirs"), saved.get("images.editDirectories")))
    check(saved.get("images.fileList") == [paths[2], paths[0]], "the saved image list: %s" %
          saved.get("images.fileList"))
    check(saved.get("images.fileList.count") == "2", "the saved list's count: %s" % saved.get("images.fileList.count"))


def case_display_settings(s):
    """A display mode chosen and OK in the display settings and the menu: the
    registry holds it under the product's key; Cancel in the display settings
    or on the menu leaves the registry as it was."""
    program = s.start_settings("choose")
    d = s.open_from_menu(MENU_DISPLAY, DISPLAY)
    modes = d.combos[DISPLAY_MODES]["items"]
    require(len(modes) >= 2, "the display settings offer modes besides Automatic: %s" % modes)
    check(d.combos[DISPLAY_MODES]["selected"] == 0, "Automatic is chosen at first")
    choice = len(modes) - 1
    m = re.match(r"(\d+) by (\d+), (\d+) bit color", modes[choice])
    width, height = int(m.group(1)), int(m.group(2))
    s.drive("dialog=" + DISPLAY, "combo=%d=%d" % (DISPLAY_MODES, choice))
    s.screenshot(s.read(DISPLAY), "display-changed")
    s.close(DISPLAY, IDOK)
    s.end_settings(program, IDOK, "OK on the menu")
    stored = s.registry()
    screen = stored.get("Screen 1", {})
    check(screen.get("Width") == "0x%x" % width and screen.get("Height") == "0x%x" % height,
          "the registry holds %dx%d for the first screen: %s" % (width, height, screen))
    # D3DFMT_R8G8B8, A8R8G8B8, X8R8G8B8 for 32 bits; R5G6B5, X1R5G5B5 for 16.
    formats = ["0x14", "0x15", "0x16"] if m.group(3) == "32" else ["0x17", "0x18"]
    check(screen.get("Format") in formats, "and its %s-bit format: %s" % (m.group(3), screen.get("Format")))
    check(stored.get("", {}).get("AllScreensSame") is not None, "the product's key holds AllScreensSame: %s" %
          stored.get(""))

    for display_button, menu_button, what in [(IDCANCEL, IDOK, "Cancel in the display settings, OK on the menu"),
                                              (IDOK, IDCANCEL, "OK in the display settings, Cancel on the menu")]:
        print("-- " + what)
        program = s.start_settings("keep")
        again = s.open_from_menu(MENU_DISPLAY, DISPLAY)
        check(again.combos[DISPLAY_MODES]["selected"] == choice, "the next run shows the chosen mode (item %d)" %
              again.combos[DISPLAY_MODES]["selected"])
        s.drive("dialog=" + DISPLAY, "combo=%d=0" % DISPLAY_MODES)
        if again.enabled.get(DISPLAY_NO_HARDWARE):
            s.drive("dialog=" + DISPLAY, "check=%d=1" % DISPLAY_NO_HARDWARE)
        s.close(DISPLAY, display_button)
        s.end_settings(program, menu_button, what)
        check(s.registry() == stored, "%s: the registry is as it was: %s" % (what, s.registry().get("Screen 1")))


def case_standalone(s):
    """The builder makes a copy with a chosen picture; the copy, alone in a
    folder with the picture gone from its place, shows that picture where the
    test mode's click falls, ends by Escape, and its /c greets."""
    x = s.x
    w, h = x.width, x.height
    picture = os.path.join(s.workdir, "chosen.bmp")
    saver.magenta_bitmap(picture, w, h)
    # The picture is chosen through the image list, as a user does.
    program = s.start_settings("build")
    s.open_from_menu(MENU_IMAGES, IMAGES)
    s.drive("dialog=" + IMAGES, "check=%d=1" % LIST_EDIT_FILES, "combo=%d=1" % LIST_PLAY_MODE,
            "click=%d" % LIST_ADD_FILES, "dialog=%s=30" % OPEN, "type=%d=%s" % (FILE_NAME, windows_path(picture)),
            "click=%d" % IDOK, "gone=%s=30" % OPEN)
    s.close(IMAGES, LIST_CLOSE)
    s.open_from_menu(MENU_MP3, MP3S)
    s.drive("dialog=" + MP3S, "check=%d=0" % LIST_ENABLE)
    s.close(MP3S, LIST_CLOSE)
    d = s.open_from_menu(MENU_BUILD, BUILDER)
    check(d.texts.get(BUILDER_IMAGES) == "1 image file(s)", "the builder counts the picture: %r" %
          d.texts.get(BUILDER_IMAGES))
    out = os.path.join(s.workdir, "copy")
    os.makedirs(out)
    copy = os.path.join(out, "lagoon.scr")
    s.drive("dialog=" + BUILDER, "type=%d=%s" % (BUILDER_OUTPUT, windows_path(copy)))
    s.screenshot(s.read(BUILDER), "builder-filled")
    s.drive("dialog=" + BUILDER, "click=%d" % IDOK, "dialog=Lumenmere=120")
    said = s.read("Lumenmere")
    check(said.texts.get(-1) == "Created successfully", "the builder says %r" % said.texts.get(-1))
    s.drive("dialog=Lumenmere", "click=%d" % IDOK, "gone=%s=30" % BUILDER)
    s.end_settings(program, IDCANCEL, "Cancel on the menu after the build")
    require(os.path.isfile(copy), "the copy is there: %s" % copy)
    saver_size = os.path.getsize(s.saver)
    check(os.path.getsize(copy) > saver_size + w * h * 3, "the copy is the program and its container: %d bytes" %
          os.path.getsize(copy))
    os.rename(picture, picture + ".gone")

    # The copy's /c greets instead of offering the settings.
    print("-- the copy's /c")
    greeter = s.start("copy-greeting", "/c", program=copy)
    greeting = Dialog("Lumenmere", s.drive("dialog=Lumenmere=60", "list"))
    check(greeting.texts.get(GREETING_TEXT, "").startswith("Greetings from "), "the copy greets: %r" %
          greeting.texts.get(GREETING_TEXT))
    s.screenshot(greeting, "greeting")
    s.close("Lumenmere", IDOK)
    check(greeter.wait_end(30) and greeter.status == 0, "the greeting ends with 0: %s" % greeter.status)

    # /t: the picture is revealed where the click falls.
    print("-- the copy's /t")
    x.set_desktop(saver.desktop_rects(w, h))
    x.move(w // 2, h // 2)
    env = dict(s.env)
    env["LUMENMERE_FRAME_REPORT"] = "1"
    copied = s.start("copy-test", "/t", program=copy, env=env)
    found = wait_until(lambda: saver.windows_of_class(x, "lagoon.scr") or not copied.running(), 60, 0.25)
    require(found and copied.running(), "the copy shows its window over the screen: %s\n%s" % (
        [(win["name"], win["width"], win["height"]) for win in found or []], copied.errors()))
    x.clear_desktop()
    # Its water is drawn before the click: the whole screen painted over,
    # then the copy's frames cover it again.
    require(saver.drawn_over(x), "the copy draws its frames over the screen\n" + copied.errors())
    cx, cy = w // 4 + 20, h // 4
    x.click(cx, cy)
    shot, magenta, looked = saver.revealed_around(x, cx, cy)
    saver.keep(shot, s.args.screenshots, "settings-wine-standalone-copy-test-mode")
    check(magenta >= looked * 3 // 4,
          "the copy's click revealed its picture: %d of %d points magenta" % (magenta, looked))
    x.key("Escape")
    require(s.launcher.ends(copied, 30, x), "Escape ends the copy")
    check(copied.status == 0, "the copy's exit status: %s" % copied.status)
    frames = copied.frames_rendered()
    check(frames > 1, "the copy rendered frames: %d" % frames)


CASES = {"Menu": case_menu, "WaterOkCancel": case_water_ok_cancel, "ListEdits": case_list_edits,
         "DisplaySettings": case_display_settings, "Standalone": case_standalone}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("saver", "aqsettings", "driver", "screenshots"):
        parser.add_argument("--" + option, required=True)
    # Where the cases' folders are made: a folder with few others beside it
    # on its way down (the folder chooser opens every one on the path).
    parser.add_argument("--scratch", default=None)
    args = parser.parse_args()
    if not shutil.which("wine"):
        print("FAILED: no wine")
        return 1
    # The case's own display, prefix and wineserver: what earlier tests
    # left behind on the run's cannot take its keys or hold its end, and
    # its registry starts as a fresh prefix's.
    isolated = Isolated()
    try:
        display, wine = isolated.__enter__()
    except OSError as error:
        return checks.cannot_run(error)
    except Abort:
        return checks.summary("wine settings %s" % args.case)
    if args.scratch:
        os.makedirs(args.scratch, exist_ok=True)
    workdir = tempfile.mkdtemp(prefix="aquaveil-settings-", dir=args.scratch)
    s = None
    try:
        s = Settings(args, display, workdir, wine)
        CASES[args.case](s)
    except Abort:
        pass
    finally:
        if s:
            wine.report(s.programs, tail=3000, display=display)
            s.stop_all()
        display.clear_desktop()
        isolated.__exit__(None, None, None)
        shutil.rmtree(workdir, ignore_errors=True)
    return checks.summary("wine settings %s" % args.case)


if __name__ == "__main__":
    sys.exit(main())
