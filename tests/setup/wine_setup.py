#!/usr/bin/env python3
"""The Windows installer, Lumenmere-setup.exe, run under wine as a user runs it,
each case on an X display of its own and in a wine prefix of its own (made here with wineboot and removed at the end: the run's shared prefix
is never touched).

    wine_setup.py CASE --installer EXE --probe EXE --screenshots DIR

CASE is Unattended (install with --unattended, with and without --target,
check the files, the registry, the shell links, run the installed saver,
uninstall with --unattended and check that nothing is left) or Pages (the
licence, target and progress pages driven through their controls, the
uninstaller's confirmations and progress, a screenshot of each).

Every verdict comes from what the test sees itself: files in the prefix,
`wine reg query`, the links read back through IShellLinkW by setupprobe.exe,
the pages' controls read by setupprobe.exe, pixels of the display, the
programs' own output and exit status.  Without Xvfb the test is skipped
(77), or fails when LM_REQUIRE_DISPLAY=1 or CI=true.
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
from harness.checks import Abort, check, require  # noqa: E402
from harness.display import Display, PrivateDisplay  # noqa: E402
from harness.shot import hexc, looks_like  # noqa: E402
from harness.wait import wait_until  # noqa: E402
from harness.wine import Prefix, windows_path  # noqa: E402

TITLE = "Lumenmere"
VERSION = "0.1"
CAPTION = TITLE + " " + VERSION
# The pages' controls.
LICENCE_TEXT, AGREE, NEXT = 1005, 1007, 1009
TARGET_TITLE, TARGET_EDIT, DESKTOP_BOX, START_MENU_BOX, CUSTOM_BOX, BACK, INSTALL = 1019, 1012, 1016, 1017, 1018, 1010, 1011
PROGRESS_BAR, PROGRESS_TEXT, FINISH = 1006, 1014, 1015
CONFIRM_TEXT, OK = 1020, 1


class Probe:
    def __init__(self, prefix, exe):
        self.prefix = prefix
        self.exe = exe

    def ask(self, *args, timeout=60):
        p = self.prefix.run([self.exe] + [str(a) for a in args], timeout=timeout)
        out = p.stdout.replace("\r\n", "\n")
        if p.returncode != 0 or "setupprobe: done" not in out:
            return None, p.stderr.strip()
        answer = {}
        for line in out.splitlines():
            key, sep, value = line.partition("=")
            if sep:
                answer.setdefault(key, value)
                answer.setdefault("all " + key, []).append(value)
        return answer, ""

    def folders(self):
        answer, why = self.ask("folders")
        require(answer is not None, "the probe names the special folders: " + why)
        return answer

    def link(self, path):
        answer, why = self.ask("link", path)
        return answer if answer is not None else {"error": why}

    def wait(self, key, seconds=60):
        answer, why = self.ask("wait", key, seconds, timeout=seconds + 60)
        return answer

    def get(self, key, control):
        answer, why = self.ask("get", key, control)
        return answer or {}

    def click(self, key, control):
        answer, why = self.ask("click", key, control)
        return check(answer is not None, "clicked control %d of the page with %d%s" % (control, key,
                                                                                       "" if answer else ": " + why))


def rect_of(text):
    return tuple(int(v) for v in text.split(","))


class Case:
    def __init__(self, args, display):
        self.args = args
        self.x = display
        self.scratch = tempfile.mkdtemp(prefix="lumenmere-setup-wine-")
        self.prefix = None
        self.programs = []

    def make_prefix(self):
        self.prefix = Prefix(os.path.join(self.scratch, "wine"), self.x.name)
        self.probe = Probe(self.prefix, self.args.probe)
        self.places = self.probe.folders()

    def start(self, command, name):
        program = self.prefix.start(command, self.scratch, "%d-%s" % (len(self.programs) + 1, name))
        self.programs.append(program)
        return program

    def keep(self, shot, name, rect=None):
        """The screenshot, or the rectangle (left, top, right, bottom) of it."""
        if rect:
            left, top, right, bottom = [max(0, v) for v in rect]
            saver.keep(shot, self.args.screenshots, name, left, top, right - left, bottom - top)
        else:
            saver.keep(shot, self.args.screenshots, name)

    def finish(self):
        if self.prefix:
            self.prefix.report(self.programs, display=self.x)
        for program in self.programs:
            program.stop()
        if self.prefix:
            self.prefix.close()
        shutil.rmtree(self.scratch, ignore_errors=True)

    # ---- what an installation leaves -------------------------------------

    def expected(self, install_dir):
        """The files, folders and links an installation into `install_dir`
        makes, as Windows paths."""
        p = self.places
        return {
            "files": [install_dir + "\\" + n for n in (TITLE + ".exe", "boat.tga", "license.txt", "installparam.txt",
                                                       "Uninstall.exe")] + [p["windows"] + "\\" + TITLE + ".scr"],
            "folders": [install_dir, p["programs"] + "\\" + TITLE],
            "links": {
                install_dir + "\\Try " + TITLE + ".lnk": ("/t", "Show " + TITLE + " in a window"),
                p["programs"] + "\\" + TITLE + "\\" + TITLE + " settings.lnk":
                    ("/c", "Settings of the " + TITLE + " screen saver"),
                p["desktop"] + "\\" + TITLE + ".lnk": ("/s", "Start " + TITLE),
            },
        }

    def check_installed(self, install_dir, what):
        exp = self.expected(install_dir)
        for path in exp["files"]:
            check(os.path.isfile(self.prefix.unix(path)), "%s: the file %s is there" % (what, path))
        for path in exp["folders"]:
            check(os.path.isdir(self.prefix.unix(path)), "%s: the folder %s is there" % (what, path))
        # The saver copied to the Windows folder is the program of the
        # product tree.
        scr = self.prefix.unix(self.places["windows"] + "\\" + TITLE + ".scr")
        exe = self.prefix.unix(install_dir + "\\" + TITLE + ".exe")
        if os.path.isfile(scr) and os.path.isfile(exe):
            with open(scr, "rb") as a, open(exe, "rb") as b:
                check(a.read() == b.read(), "%s: %s.scr is the product's %s.exe" % (what, TITLE, TITLE))
        params = self.prefix.unix(install_dir + "\\installparam.txt")
        if os.path.isfile(params):
            with open(params, "rb") as f:
                check(b"\r\n" in f.read(), "%s: installparam.txt has CR LF line ends" % what)
        # The registry: the maker's key under HKCU, the uninstall key under HKLM.
        maker = self.prefix.reg_query("HKCU\\Software\\Tessolar\\" + TITLE)
        require(maker is not None, "%s: HKCU\\Software\\Tessolar\\%s is there" % (what, TITLE))
        check(maker.get("installdir", ("", ""))[0] == "REG_SZ" and
              maker.get("installdir", ("", ""))[1].lower() == install_dir.lower(),
              "%s: installdir is the REG_SZ %s (%s)" % (what, install_dir, maker.get("installdir")))
        digits = int("".join(c for c in VERSION if c.isdigit()))
        want = "%02X%02X%02X%02X" % (digits & 255, (digits >> 8) & 255, (digits >> 16) & 255, digits >> 24)
        check(maker.get("version") == ("REG_BINARY", want),
              "%s: version is the 4-byte REG_BINARY %s (%s)" % (what, want, maker.get("version")))
        uninstall = self.prefix.reg_query("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE)
        require(uninstall is not None, "%s: the uninstall key under HKEY_LOCAL_MACHINE is there" % what)
        check(uninstall.get("DisplayName") == ("REG_SZ", CAPTION),
              "%s: DisplayName is %r (%s)" % (what, CAPTION, uninstall.get("DisplayName")))
        command = uninstall.get("UninstallString", ("", ""))[1]
        m = re.match(r'^"([^"]+)" /uninstall$', command)
        check(m is not None and m.group(1).lower() == (install_dir + "\\Uninstall.exe").lower(),
              "%s: UninstallString runs the uninstaller of %s with /uninstall (%r)" % (what, install_dir, command))
        # The shell links, read back as Windows reads them.
        for link, (arguments, description) in exp["links"].items():
            got = self.probe.link(link)
            target = install_dir + "\\" + TITLE + ".exe"
            check(got.get("path", "").lower() == target.lower() and got.get("arguments", "").strip() == arguments and
                  got.get("workdir", "").lower() == install_dir.lower() and got.get("description") == description and
                  got.get("icon", "").lower() == (target + ",0").lower(),
                  "%s: the shell link %s points to %s %s in %s, %r, icon 0 (%s)" % (
                      what, link, target, arguments, install_dir, description, got))
        return command

    def leftovers(self, install_dir):
        """What of the installation, its uninstaller's second stage and its
        removal script is still there."""
        left = []
        exp = self.expected(install_dir)
        for path in exp["files"] + exp["folders"] + list(exp["links"]):
            if os.path.lexists(self.prefix.unix(path)):
                left.append(path)
        # The second stage's copy, its folder and the removal script,
        # wherever they were put.
        drive = self.prefix.unix("C:\\")
        for folder, dirs, files in os.walk(drive):
            for name in dirs + files:
                low = name.lower()
                if low.startswith("uninstallsecond") or low.startswith("tessolar-uninstall") or low == "delus.bat":
                    left.append(os.path.join(folder, name))
        for key in ("HKCU\\Software\\Tessolar\\" + TITLE,
                    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE):
            if self.prefix.reg_query(key) is not None:
                left.append(key)
        return left

    def snapshot(self):
        """Every file and folder of drive C: (symbolic links not followed)."""
        drive = self.prefix.unix("C:\\")
        found = set()
        for folder, dirs, files in os.walk(drive):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), drive))
        return found

    def check_nothing_left(self, install_dir, what, before=None):
        left = [None]

        def gone():
            left[0] = self.leftovers(install_dir)
            if before is not None:
                # Anything new on drive C: (the folders the installation
                # made above its own folder too).
                left[0] += sorted(self.snapshot() - before)
            return not left[0]

        # The removal script ends after the second stage: bounded wait.
        wait_until(gone, 60, 1.0)
        check(not left[0], "%s: nothing is left of the installation (%s)" % (what, left[0]))


# ---- the unattended round trip ------------------------------------------


def case_unattended(case):
    case.make_prefix()
    x = case.x
    installer = windows_path(case.args.installer)
    default_dir = case.places["programfiles"] + "\\Tessolar\\" + TITLE
    for target, extra, name in ((["--target", "C:\\Games"], [], "C:\\Games\\" + TITLE),
                                ([], ["--no-default"], default_dir)):
        what = "--unattended " + " ".join(target + extra)
        before = case.snapshot()
        print("-- Lumenmere-setup.exe %s" % what)
        program = case.start([installer, "--unattended"] + target + extra, "install")
        require(program.wait_end(180), "%s: the installer ended" % what)
        out, err = program.output(), program.errors()
        check("Install progress 100%" in out, "%s: the progress is on standard output: %r" % (what, out))
        if extra:
            check(program.status == 0 and not err.strip(),
                  "%s: exit status 0 and nothing on standard error (%s, %r)" % (what, program.status, err))
        else:
            # The default screen saver is set through desk.cpl, which wine
            # does not have: the failure is named and the status says so.
            check(program.status == 1, "%s: exit status 1 for the default screen saver not set (%s)" % (
                what, program.status))
            check("default screen saver" in err, "%s: standard error names the default screen saver: %r" % (what, err))
        command = case.check_installed(name, what)

        if not extra:
            # The installed saver runs: /t shows it in a window, the desktop
            # under calm water, until Escape.
            print("-- the installed %s.scr /t" % TITLE)
            w, h = x.width, x.height
            x.set_desktop(saver.desktop_rects(w, h))
            x.move(w // 2, h // 2)
            case.prefix.env["LUMENMERE_FRAME_REPORT"] = "1"
            installed = case.start([case.places["windows"] + "\\" + TITLE + ".scr", "/t"], "saver")
            windows = wait_until(lambda: saver.windows_of_class(x, TITLE + ".scr", min_width=100) or
                                 not installed.running(), 90, 0.25)
            require(installed.running() and windows, "the installed saver shows its window: %s" % installed.errors())
            x.clear_desktop()
            require(saver.drawn_over(x, 60, 0.3), "the installed saver draws over its whole window")
            shot, shows = saver.screenshot_showing_desktop(x, saver.quarter_points(w, h), 40)
            check(shows, "the installed saver shows the desktop under the water")
            case.keep(shot, "setup-installed-saver")
            x.key("Escape")
            require(case.prefix.ends(installed, 30, x), "Escape ends the installed saver")
            check(installed.status == 0, "the installed saver ended with 0 (%s)" % installed.status)
            check(installed.frames_rendered() > 1,
                  "the installed saver rendered frames (%d)" % installed.frames_rendered())
            del case.prefix.env["LUMENMERE_FRAME_REPORT"]

        print("-- the uninstaller, unattended")
        m = re.match(r'^"([^"]+)" (/uninstall)$', command)
        require(m is not None, "the uninstall command can be run: %r" % command)
        uninstall = case.start([m.group(1), "--unattended", m.group(2)], "uninstall")
        require(uninstall.wait_end(180), "%s: the uninstaller ended" % what)
        check(uninstall.status == 0, "%s: the uninstaller's exit status is 0 (the second stage's): %s %r" % (
            what, uninstall.status, uninstall.errors()))
        check("Uninstall progress 100%" in uninstall.output(),
              "%s: the second stage's progress reached the first stage's output: %r" % (what, uninstall.output()))
        case.check_nothing_left(name, what, before)


# ---- the pages ----------------------------------------------------------


def case_pages(case):
    case.make_prefix()
    x = case.x
    probe = case.probe
    # The programs run in a wine desktop of the display's size: wine draws
    # the frames and captions there as Windows does, and a page shown over
    # a captioned window on a bare X server (no window manager) is not
    # painted by wine 8.
    for key, value in (("HKCU\\Software\\Wine\\Explorer", ("Desktop", "Default")),
                       ("HKCU\\Software\\Wine\\Explorer\\Desktops", ("Default", "%dx%d" % (x.width, x.height)))):
        p = case.prefix.run(["reg", "add", key, "/v", value[0], "/d", value[1], "/f"])
        require(p.returncode == 0, "the prefix runs its programs in a wine desktop (%s)" % p.stderr)
    # Taken at the next start of the prefix's wineserver.
    case.prefix.restart()

    installer = windows_path(case.args.installer)
    before = case.snapshot()
    program = case.start([installer], "install-pages")

    def page(key, name, seconds=90):
        answer = probe.wait(key, seconds)
        require(answer is not None, "the %s page is shown" % name)
        return answer

    def shoot(answer, name, whole=False):
        time.sleep(0.7)
        shot = x.screenshot()
        case.keep(shot, name, None if whole else rect_of(answer["rect"]))
        return shot

    licence = page(AGREE, "licence")
    check(licence["caption"] == CAPTION, "the licence page's caption is %r (%r)" % (CAPTION, licence["caption"]))
    text = probe.get(AGREE, LICENCE_TEXT).get("text", "")
    check("MIT License" in text and "Tessolar" in text, "the licence page shows license.txt: %r" % text[:60])
    check(probe.get(AGREE, NEXT).get("enabled") == "0", "Next starts disabled")

    # The background around the page: bands and the caption.
    shot = shoot(licence, "setup-background", whole=True)
    frame, why = probe.ask("window", "LumenmereSetupBackground")
    require(frame is not None, "the background window is there: " + why)
    check(frame["shown"] == "1" and frame["maximized"] == "1" and frame["caption"] == CAPTION,
          "the background is shown maximized with the caption %r: %s" % (CAPTION, frame))
    views = frame.get("all child", [])
    require(len(views) == 1, "the background has one child view: %s" % views)
    view = rect_of(views[0].split(" ")[1])
    height, width = x.height, x.width
    page_rect = rect_of(licence["rect"])
    px = view[2] - 6
    for fraction in (0.2, 0.5, 0.8):
        py = int(view[1] + fraction * (view[3] - view[1]))
        if page_rect[0] <= px < page_rect[2] and page_rect[1] <= py < page_rect[3]:
            continue
        i = py - view[1]
        want = (55 - 55 * i // height, 55 - 55 * i // height, 255 - 255 * i // height)
        seen = shot.at(px, py)
        check(looks_like(seen, want, 3), "the background's row %d is %s (%s)" % (i, hexc(want), hexc(seen)))
    # The caption: white letters in the box of a line of H/10 at (W/80, H/100).
    box = (view[0] + width // 80, view[1] + height // 100, view[0] + width // 2, view[1] + height // 100 + height // 10)
    white = sum(1 for yy in range(box[1], box[3], 2) for xx in range(box[0], box[2], 2)
                if min(shot.at(xx, yy)) >= 240)
    check(white > 200, "the caption is written in white at the top left (%d white points)" % white)

    probe.click(AGREE, AGREE)
    check(probe.get(AGREE, AGREE).get("checked") == "1", "I agree is checked")
    check(probe.get(AGREE, NEXT).get("enabled") == "1", "checking I agree enables Next")
    shoot(licence, "setup-licence")
    probe.click(AGREE, NEXT)

    target = page(TARGET_EDIT, "target")
    check(probe.get(TARGET_EDIT, TARGET_TITLE).get("text") == "Install " + CAPTION,
          "the target page reads 'Install %s'" % CAPTION)
    proposed = case.places["programfiles"] + "\\Tessolar\\" + TITLE
    got = probe.get(TARGET_EDIT, TARGET_EDIT).get("text")
    check(got == proposed, "the target page proposes %s (%r)" % (proposed, got))
    desktop, start_menu, custom = (probe.get(TARGET_EDIT, c) for c in (DESKTOP_BOX, START_MENU_BOX, CUSTOM_BOX))
    check(desktop.get("checked") == "1" and start_menu.get("visible") == "0",
          "the desktop box starts checked, the start-menu box is hidden")
    check(custom.get("text") == "Set as defaut screensaver" and custom.get("checked") == "1",
          "the screen saver box reads 'Set as defaut screensaver' and starts checked (%s)" % custom)
    # The label set at run time is longer than the template's: it must not
    # be cut (the box itself takes about 16 pixels).
    box = rect_of(custom.get("rect", "0,0,0,0"))
    check(int(custom.get("textwidth", "9999")) + 16 <= box[2] - box[0],
          "the screen saver box has room for its label: %s pixels of text in a box %d wide" % (
              custom.get("textwidth"), box[2] - box[0]))
    # Back to the licence and forward again.
    probe.click(TARGET_EDIT, BACK)
    page(AGREE, "licence (after Back)")
    check(probe.get(AGREE, NEXT).get("enabled") == "0", "after Back the licence page asks again")
    probe.click(AGREE, AGREE)
    probe.click(AGREE, NEXT)
    target = page(TARGET_EDIT, "target (again)")
    # A target typed as a user types it.
    edit = rect_of(probe.get(TARGET_EDIT, TARGET_EDIT)["rect"])
    x.click((edit[0] + edit[2]) // 2, (edit[1] + edit[3]) // 2)
    time.sleep(0.3)
    typed = "C:\\Games\\Pages"
    for keys in (["End"], ["shift+Home"], ["BackSpace"]):
        x.xdotool("key", "--clearmodifiers", *keys)
        time.sleep(0.2)
    x.xdotool("type", "--delay", "60", typed)
    time.sleep(0.5)
    got = probe.get(TARGET_EDIT, TARGET_EDIT).get("text")
    require(got == typed, "the typed target is in the edit (%r)" % got)
    # No attempt at the default screen saver: wine has no desk.cpl, whose
    # failure the unattended case checks.
    probe.click(TARGET_EDIT, CUSTOM_BOX)
    check(probe.get(TARGET_EDIT, CUSTOM_BOX).get("checked") == "0", "the screen saver box is unchecked")
    shoot(target, "setup-target")
    probe.click(TARGET_EDIT, INSTALL)

    progress = page(PROGRESS_BAR, "progress")
    shoot(progress, "setup-progress")
    seen_full = [None]

    def finished():
        state = probe.get(PROGRESS_BAR, PROGRESS_TEXT)
        if state.get("text") == "Install progress 100%" and seen_full[0] is None:
            seen_full[0] = time.monotonic()
        return probe.get(PROGRESS_BAR, FINISH).get("visible") == "1"

    require(wait_until(finished, 120, 0.3), "Finish is shown")
    check(seen_full[0] is not None, "the page showed 'Install progress 100%'")
    if seen_full[0] is not None:
        paused = time.monotonic() - seen_full[0]
        check(paused >= 4.0, "Finish came about 5 seconds after 100%% (%.1f s)" % paused)
    shoot(progress, "setup-finish")
    probe.click(PROGRESS_BAR, FINISH)
    require(program.wait_end(60), "the installer ended after Finish")
    check(program.status == 0, "the installer's exit status is 0 (%s)" % program.status)
    install_dir = typed + "\\" + TITLE
    for name in ("Uninstall.exe", TITLE + ".exe", "license.txt"):
        check(os.path.isfile(case.prefix.unix(install_dir + "\\" + name)), "%s\\%s is there" % (install_dir, name))

    # The uninstaller with its pages.
    print("-- the uninstaller with its pages")
    first = case.start([install_dir + "\\Uninstall.exe", "/uninstall"], "uninstall-first")
    confirm = page(CONFIRM_TEXT, "uninstaller's confirmation")
    text = probe.get(CONFIRM_TEXT, CONFIRM_TEXT).get("text")
    check(text == "Uninstall " + CAPTION, "the first confirmation reads 'Uninstall %s' (%r)" % (CAPTION, text))
    shoot(confirm, "setup-uninstall-confirm")
    probe.click(CONFIRM_TEXT, OK)
    require(first.wait_end(60), "the first stage ends after OK")
    check(first.status == 0, "the first stage's exit status is 0 (%s)" % first.status)

    def second_asks():
        return probe.get(CONFIRM_TEXT, CONFIRM_TEXT).get("text", "").startswith("Do you really")

    require(wait_until(second_asks, 90, 0.5), "the second stage asks again")
    text = probe.get(CONFIRM_TEXT, CONFIRM_TEXT).get("text")
    check(text == "Do you really want to uninstall %s ?" % CAPTION, "the second confirmation reads %r" % text)
    second = page(CONFIRM_TEXT, "second confirmation")
    shoot(second, "setup-uninstall-second", whole=True)
    probe.click(CONFIRM_TEXT, OK)
    progress = page(PROGRESS_BAR, "uninstall progress")

    def uninstalled():
        return probe.get(PROGRESS_BAR, FINISH).get("visible") == "1"

    require(wait_until(uninstalled, 120, 0.3), "Finish is shown after the uninstall")
    check(probe.get(PROGRESS_BAR, PROGRESS_TEXT).get("text") == "Uninstall progress 100%",
          "the page reads 'Uninstall progress 100%'")
    shoot(progress, "setup-uninstall-finish")
    probe.click(PROGRESS_BAR, FINISH)
    case.check_nothing_left(install_dir, "after the uninstaller's pages", before)


CASES = {"Unattended": case_unattended, "Pages": case_pages}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES))
    for option in ("installer", "probe", "screenshots"):
        parser.add_argument("--" + option, required=True)
    args = parser.parse_args()
    for tool in ("wine", "wineboot", "wineserver", "xdotool", "xwd", "xwininfo"):
        if not shutil.which(tool):
            print("FAILED: no %s" % tool)
            return 1
    if not os.path.isfile(args.installer):
        print("FAILED: no %s (build the installer target)" % args.installer)
        return 1
    # A display of the case's own: what earlier tests left on the run's (a
    # window holding the keyboard focus, a key held down) cannot reach it.
    try:
        screen = PrivateDisplay()
    except OSError as e:
        return checks.cannot_run(e)
    display = Display(screen.name)
    case = Case(args, display)
    try:
        CASES[args.case](case)
    except Abort:
        pass
    finally:
        case.finish()
        display.clear_desktop()
        display.close()
        screen.close()
    return checks.summary("wine setup %s" % args.case)


if __name__ == "__main__":
    sys.exit(main())
