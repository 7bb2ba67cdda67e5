#!/usr/bin/env python3
"""The Windows installer under wine with the names Windows users and
attackers produce: install folders, temporary folders and member names that
a command interpreter, a code page, a device or a case-insensitive file
system reads otherwise than the installer means them.  One table, one row
per case, all in one wine prefix made here (each row leaves nothing behind,
which is what it checks).

    wine_hostile_names.py --setup SETUP.EXE --stage DIR --probe EXE [--only ROW...]

SETUP.EXE is setup.exe as the installer carries it, DIR the product's tree
as the build lays it out (build-win/installer/Lumenmere); the rows put them
together with crafted trees.  For every row: no folder named PWNED anywhere
on drive C:, nothing of the installation left after the uninstall but the
user's own files, an exit status that tells the truth, and a message naming
what was skipped or refused.
"""
import argparse
import os
import re
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import checks  # noqa: E402
from harness.checks import Abort, check, require  # noqa: E402
from harness.display import Display  # noqa: E402
from harness.pack import container, folder_tree  # noqa: E402
from harness.wait import wait_until  # noqa: E402
from harness.wine import Prefix  # noqa: E402
from wine_setup import Probe  # noqa: E402

TITLE = "Lumenmere"
MARKER = "pwned"
UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + TITLE
PRODUCT_KEY = "HKCU\\Software\\Tessolar\\" + TITLE
DESKTOP_KEY = "HKCU\\Control Panel\\Desktop"
PRODUCT_FILES = (TITLE + ".exe", "boat.tga", "license.txt", "installparam.txt", "Uninstall.exe")


class Table:
    def __init__(self, args, display):
        self.args = args
        self.scratch = tempfile.mkdtemp(prefix="lumenmere-hostile-")
        self.prefix = Prefix(os.path.join(self.scratch, "wine"), display.name)
        self.probe = Probe(self.prefix, args.probe)
        self.places = self.probe.folders()
        self.programs = []
        self.tree = folder_tree(args.stage, TITLE)
        with open(args.setup, "rb") as f:
            self.setup = f.read()
        self.installers = 0

    # ---- installers -----------------------------------------------------

    def installer(self, extra=(), replace=None):
        """An installer of the product's tree with `extra` items added to
        its root (files (name, bytes), folders (name, [items]))."""
        name, children = self.tree
        children = [c for c in children if not replace or c[0] not in replace] + list(extra)
        self.installers += 1
        path = os.path.join(self.scratch, "setup-%d.exe" % self.installers)
        with open(path, "wb") as f:
            f.write(self.setup + container((name, children)))
        return "Z:" + path.replace("/", "\\")

    # ---- programs -------------------------------------------------------

    def run(self, command, name, env=None, seconds=120):
        environment = dict(self.prefix.env)
        environment.update(env or {})
        program = self.prefix.start(command, self.scratch, "%d-%s" % (len(self.programs) + 1, name), env=environment,
                                    cwd=self.scratch)
        self.programs.append(program)
        ended = program.wait_end(seconds)
        if not ended:
            program.stop()
        return program, ended

    def install(self, installer, target, what, env=None):
        program, ended = self.run([installer, "--unattended", "--no-default", "--target", target], "install", env)
        check(ended, "%s: the install ended (it did not hang)" % what)
        return program

    def uninstall(self, what, env=None):
        """The uninstaller the registry names, run as the list of programs
        runs it (unattended)."""
        entry = self.registry(UNINSTALL_KEY) or {}
        command = entry.get("UninstallString", ("", ""))[1]
        m = re.match(r'^"([^"]+)" (/uninstall)$', command)
        require(m is not None, "%s: the registry names an uninstaller (%r)" % (what, command))
        program, ended = self.run([m.group(1), "--unattended", m.group(2)], "uninstall", env)
        check(ended, "%s: the uninstall ended" % what)
        check(program.status == 0 and "Uninstall progress 100%" in program.output(),
              "%s: the uninstall reports success truthfully: status %s, %r, %r" % (
                  what, program.status, program.output()[-200:], program.errors()))
        return program

    # ---- the registry -------------------------------------------------

    def registry(self, key):
        """{name: (type, data)} of a registry key, None when it is not there.
        Read by the probe through the wide calls: wine's `reg query` writes
        in the console's code page, which spoils the names under test."""
        answer, why = self.probe.ask("reg", key)
        if answer is None:
            require(False, "the registry key %s is read (%s)" % (key, why))
        if answer.get("key") != "present":
            return None
        values = {}
        for name, data in answer.items():
            if name.startswith("value:"):
                values[name[len("value:"):]] = ("REG_SZ", data)
        return values

    # ---- what is on drive C: --------------------------------------------

    def drive(self):
        return self.prefix.unix("C:\\")

    def snapshot(self):
        drive = self.drive()
        found = set()
        for folder, dirs, files in os.walk(drive):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), drive))
        return found

    def markers(self):
        return sorted(p for p in self.snapshot() if os.path.basename(p).lower() == MARKER)

    def registry_left(self):
        return [k for k in (PRODUCT_KEY, UNINSTALL_KEY) if self.registry(k) is not None]

    def check_clean(self, before, what, keep=()):
        """Nothing new on drive C: but `keep` (relative paths, and the
        folders that hold them), and neither registry key."""
        kept = set()
        for k in keep:
            kept.add(k)
            while os.path.dirname(k):
                k = os.path.dirname(k)
                kept.add(k)
        left = [None]

        def clean():
            # The registry (a program's run under wine) only once the files are gone.
            left[0] = sorted(self.snapshot() - before - kept)
            if not left[0]:
                left[0] = self.registry_left()
            return not left[0]

        wait_until(clean, 60, 0.5)
        check(not left[0], "%s: nothing of the installation is left (%s)" % (what, left[0][:8]))
        check(not self.markers(), "%s: no marker folder on drive C: (%s)" % (what, self.markers()))

    def relative(self, windows):
        return os.path.relpath(self.prefix.unix(windows), self.drive())

    def installed(self, install_dir, what):
        folder = self.prefix.unix(install_dir)
        # As Windows finds names: without regard to letter case (a member
        # uninstall.exe gives the uninstaller's file its letters).
        there = {n.lower() for n in os.listdir(folder)} if os.path.isdir(folder) else set()
        for name in PRODUCT_FILES:
            check(name.lower() in there, "%s: %s\\%s is installed" % (what, install_dir, name))
        got = (self.registry(PRODUCT_KEY) or {}).get("installdir", ("", ""))[1]
        check(got.lower() == install_dir.lower(), "%s: installdir is %s (%r)" % (what, install_dir, got))

    def tidy(self, before):
        """After a row, whatever it left goes, so that the next row starts
        clean (its own verdict is already given)."""
        for program in self.programs:
            program.stop()
        self.prefix.report(self.programs, tail=1500)
        self.programs = []
        self.prefix.restart()
        drive = self.drive()
        for rel in sorted(self.snapshot() - before, key=len, reverse=True):
            path = os.path.join(drive, rel)
            if os.path.isdir(path) and not os.path.islink(path):
                shutil.rmtree(path, ignore_errors=True)
            elif os.path.lexists(path):
                os.remove(path)
        for key in (PRODUCT_KEY, UNINSTALL_KEY):
            self.prefix.run(["reg", "delete", key, "/f"])

    def close(self):
        self.prefix.close()
        shutil.rmtree(self.scratch, ignore_errors=True)


# ---- the rows ---------------------------------------------------------------


def folder_row(target, expected=None, refused=None):
    """An install into `target`: installed into `expected` (the title
    added) and uninstalled without a trace, or refused with a message
    holding `refused`."""

    def row(t, what):
        before = t.snapshot()
        program = t.install(t.installer(), target, what)
        if refused:
            check(program.status == 1 and refused in program.errors(),
                  "%s: refused with status 1 and a message naming %r (%s, %r)" % (
                      what, refused, program.status, program.errors()))
            check(not t.registry_left(), "%s: nothing recorded in the registry" % what)
            t.check_clean(before, what)
            return
        check(program.status == 0 and not program.errors().strip(),
              "%s: installed with status 0 and no problem (%s, %r)" % (what, program.status, program.errors()))
        t.installed(expected, what)
        t.uninstall(what)
        t.check_clean(before, what)

    return row


def temporary_row(name):
    """The second stage and its removal run from a temporary folder of
    that name."""

    def row(t, what):
        temp = "C:\\users\\Public\\" + name
        os.makedirs(t.prefix.unix(temp), exist_ok=True)
        env = {"TMP": temp, "TEMP": temp}
        before = t.snapshot()
        program = t.install(t.installer(), "C:\\Games", what, env)
        check(program.status == 0, "%s: installed (%s, %r)" % (what, program.status, program.errors()))
        t.installed("C:\\Games\\" + TITLE, what)
        t.uninstall(what, env)
        t.check_clean(before, what)

    return row


def member_row(member, shown=None):
    """An installer whose tree holds `member` (an item of the root): that
    member is skipped with a message naming it, the rest installed, the
    status 1; the uninstall leaves nothing."""

    def row(t, what):
        before = t.snapshot()
        program = t.install(t.installer([member, ("after.txt", b"after")]), "C:\\Games", what)
        name = shown or member[0]
        check(program.status == 1 and name in program.errors() and "skipped" in program.errors(),
              "%s: status 1 and the skipped member %r named (%s, %r)" % (what, name, program.status,
                                                                         program.errors()))
        t.installed("C:\\Games\\" + TITLE, what)
        check(os.path.isfile(t.prefix.unix("C:\\Games\\%s\\after.txt" % TITLE)),
              "%s: the members after it are installed" % what)
        t.uninstall(what)
        t.check_clean(before, what)

    return row


def deep_row(t, what):
    """A tree deeper than MAX_PATH: installed through long names, or the
    files that can't be written skipped and named."""
    part = "d" * 60
    deep = ("deep.txt", b"deep")
    for _ in range(5):
        deep = (part, [deep])
    before = t.snapshot()
    program = t.install(t.installer([deep]), "C:\\Games", what)
    path = "C:\\Games\\%s\\%s\\deep.txt" % (TITLE, "\\".join([part] * 5))
    there = os.path.isfile(t.prefix.unix(path))
    check((program.status == 0 and there) or (program.status == 1 and "deep.txt" in program.errors()),
          "%s: installed whole or the deep file named as skipped (%s, %s, %r)" % (
              what, program.status, there, program.errors()))
    t.installed("C:\\Games\\" + TITLE, what)
    t.uninstall(what)
    t.check_clean(before, what)


def uninstaller_member_row(t, what):
    """A member named uninstall.exe is the uninstaller's own file on a
    system that ignores letter case."""
    before = t.snapshot()
    program = t.install(t.installer([("uninstall.exe", b"not the uninstaller")]), "C:\\Games", what)
    check(program.status == 1 and "uninstall.exe" in program.errors(),
          "%s: the member is refused by name (%s, %r)" % (what, program.status, program.errors()))
    t.installed("C:\\Games\\" + TITLE, what)
    t.uninstall(what)
    t.check_clean(before, what)


def start_installed_saver(t, what):
    """The installed screen saver, running (its settings dialog), so that
    its file is in use."""
    scr = t.places["windows"] + "\\" + TITLE + ".scr"
    saver = t.prefix.start([scr, "/c"], t.scratch, "%d-saver" % (len(t.programs) + 1))
    t.programs.append(saver)
    require(wait_until(lambda: saver.running() and time.sleep(2) is None, 30, 0.5) and saver.running(),
            "%s: the installed saver runs" % what)
    return saver


def running_saver_row(t, what):
    """Installing again while the installed screen saver runs: its file
    can't be replaced, and the install says so."""
    before = t.snapshot()
    program = t.install(t.installer(), "C:\\Games", what)
    check(program.status == 0, "%s: the first install succeeds (%s, %r)" % (what, program.status, program.errors()))
    saver = start_installed_saver(t, what)
    again = t.install(t.installer(replace={TITLE + ".exe"}, extra=[(TITLE + ".exe", b"MZ new program")]),
                      "C:\\Games", what + " (again)")
    check(again.status == 1 and TITLE + ".scr" in again.errors(),
          "%s: the second install fails and names the screen saver it could not replace (%s, %r)" % (
              what, again.status, again.errors()))
    saver.stop()
    t.prefix.restart()
    t.uninstall(what)
    t.check_clean(before, what)


def failed_uninstall_row(t, what):
    """An uninstall that can't remove a file (the screen saver runs) says
    so, and keeps the registry's entry and the uninstaller: it can be run
    again from the list of programs, and then removes everything."""
    before = t.snapshot()
    program = t.install(t.installer(), "C:\\Games", what)
    check(program.status == 0, "%s: installed (%s, %r)" % (what, program.status, program.errors()))
    saver = start_installed_saver(t, what)
    entry = t.registry(UNINSTALL_KEY) or {}
    m = re.match(r'^"([^"]+)" (/uninstall)$', entry.get("UninstallString", ("", ""))[1])
    require(m is not None, "%s: the registry names an uninstaller" % what)
    first, ended = t.run([m.group(1), "--unattended", m.group(2)], "uninstall")
    check(ended and first.status == 1 and TITLE + ".scr" in first.errors(),
          "%s: the uninstall fails and names the file it could not remove (%s, %r)" % (
              what, first.status, first.errors()))
    check(t.registry(UNINSTALL_KEY) is not None and t.registry(PRODUCT_KEY) is not None,
          "%s: the registry keys stay after the failed uninstall" % what)
    check(os.path.isfile(t.prefix.unix(m.group(1))), "%s: the uninstaller %s stays" % (what, m.group(1)))
    saver.stop()
    t.prefix.restart()
    t.uninstall(what + " (again)")
    t.check_clean(before, what)


def user_files_row(t, what):
    """Files and folders the user made in the install folder stay."""
    before = t.snapshot()
    program = t.install(t.installer(), "C:\\Games", what)
    check(program.status == 0, "%s: installed (%s, %r)" % (what, program.status, program.errors()))
    folder = "C:\\Games\\" + TITLE
    notes = folder + "\\.notes.part-abc123"
    nested = folder + "\\My Empty\\Nested"
    with open(t.prefix.unix(notes), "w") as f:
        f.write("mine")
    os.makedirs(t.prefix.unix(nested))
    t.uninstall(what)
    check(os.path.isfile(t.prefix.unix(notes)), "%s: the user's %s is kept" % (what, notes))
    check(os.path.isdir(t.prefix.unix(nested)), "%s: the user's empty folders %s are kept" % (what, nested))
    t.check_clean(before, what, keep=(t.relative(notes), t.relative(nested)))


def saved_saver_row(form):
    """The default screen saver saved as `form` names our file: the
    uninstall takes it back."""

    def row(t, what):
        before = t.snapshot()
        program = t.install(t.installer(), "C:\\Games", what)
        check(program.status == 0, "%s: installed (%s, %r)" % (what, program.status, program.errors()))
        scr = t.places["windows"] + "\\" + TITLE + ".scr"
        if form == "short":
            answer, why = t.probe.ask("short", scr)
            require(answer is not None, "%s: the short name of %s (%s)" % (what, scr, why))
            saved = answer["short"]
            require(saved.lower() != scr.lower(), "%s: wine gives a short name of its own (%s)" % (what, saved))
        else:
            saved = scr.upper()
        p = t.prefix.run(["reg", "add", DESKTOP_KEY, "/v", "SCRNSAVE.EXE", "/d", saved, "/f"])
        require(p.returncode == 0, "%s: the saved screen saver is set to %s" % (what, saved))
        t.uninstall(what)
        left = (t.registry(DESKTOP_KEY) or {}).get("SCRNSAVE.EXE")
        check(left is None, "%s: the saved screen saver %s is taken back (%s)" % (what, saved, left))
        t.check_clean(before, what)

    return row


def pack_folder_row(t, what):
    """setup.exe /pack in a folder whose name is outside the code page
    writes its new installer there."""
    folder = "C:\\Packé"
    before = t.snapshot()
    os.makedirs(t.prefix.unix(folder + "\\Tree\\Sub"))
    with open(t.prefix.unix(folder + "\\Tree\\Sub\\file.txt"), "w") as f:
        f.write("packed")
    setup = folder + "\\setup.exe"
    shutil.copyfile(t.args.setup, t.prefix.unix(setup))
    program, ended = t.run([setup, "--unattended", "/pack"], "pack")
    check(ended and program.status == 0, "%s: /pack succeeds (%s, %r)" % (what, program.status, program.errors()))
    made = t.prefix.unix(folder + "\\test.exe")
    check(os.path.isfile(made) and os.path.getsize(made) > os.path.getsize(t.args.setup) and
          b"packed" in open(made, "rb").read(), "%s: %s\\test.exe holds the tree" % (what, folder))
    check(not os.path.exists(t.prefix.unix(folder + "\\test.pck")), "%s: no test.pck left" % what)
    shutil.rmtree(t.prefix.unix(folder))
    t.check_clean(before, what)


def stage_folder_row(t, what):
    """The second stage's folder has an access list of its own: this user
    alone.  (Wine has one account, so what is checked is the list read
    back, not another account's refusal.)"""
    before = t.snapshot()
    program = t.install(t.installer(), "C:\\Games", what)
    check(program.status == 0, "%s: installed (%s, %r)" % (what, program.status, program.errors()))
    entry = t.registry(UNINSTALL_KEY) or {}
    m = re.match(r'^"([^"]+)" (/uninstall)$', entry.get("UninstallString", ("", ""))[1])
    require(m is not None, "%s: the registry names an uninstaller" % what)
    env = dict(t.prefix.env, LUMENMERE_SETUP_PAUSE_AT="replay")
    first = t.prefix.start([m.group(1), "--unattended", m.group(2)], t.scratch, "%d-uninstall" % (len(t.programs) + 1),
                           env=env)
    t.programs.append(first)
    found = [None]

    def stage():
        for folder, dirs, files in os.walk(t.drive()):
            for d in dirs:
                if d.lower().startswith("tessolar-uninstall-") and os.path.isfile(
                        os.path.join(folder, d, "uninstallsecond.exe")):
                    found[0] = os.path.join(folder, d)
                    return True
        return False

    require(wait_until(stage, 60, 0.5), "%s: the second stage's folder is made" % what)
    time.sleep(1)
    windows = "C:\\" + os.path.relpath(found[0], t.drive()).replace("/", "\\")
    answer, why = t.probe.ask("acl", windows)
    require(answer is not None, "%s: the access list of %s is read (%s)" % (what, windows, why))
    aces = answer.get("all ace", [])
    user = answer.get("user")
    # Wine keeps a folder's access list only where it can store it; where a
    # control folder's protected list does not come back, the list read is
    # wine's own making and says nothing of the program's.
    parent = windows.rsplit("\\", 1)[0]
    control, why = t.probe.ask("keepsacl", parent)
    require(control is not None, "%s: wine's keeping of access lists is probed (%s)" % (what, why))
    if control.get("kept") == "1":
        check(answer.get("protected") == "1", "%s: %s inherits nothing (%s)" % (what, windows, answer))
        check(aces and all(a.split()[0] == "allow" and a.split()[1] == user for a in aces),
              "%s: only this user (%s) may enter %s (%s)" % (what, user, windows, aces))
    else:
        print("%s: wine keeps no access list in %s: the folder's own list is not judged here (read back: %s)" % (
            what, parent, answer))
    # The paused run is ended; a new uninstall takes everything away.
    first.stop()
    t.prefix.restart()
    t.uninstall(what + " (again)")
    t.check_clean(before, what)


ROWS = [
    ("folder with fullwidth quotes", folder_row("C:\\G\uff02&mkdir PWNED&\uff02x", "C:\\G\uff02&mkdir PWNED&\uff02x\\" + TITLE)),
    ("folder with an accent", folder_row("C:\\Café", "C:\\Café\\" + TITLE)),
    ("folder in Cyrillic", folder_row("C:\\Путь", "C:\\Путь\\" + TITLE)),
    ("folder with a percent sign", folder_row("C:\\P 100%", "C:\\P 100%\\" + TITLE)),
    ("folder with & and ^", folder_row("C:\\A&B^C", "C:\\A&B^C\\" + TITLE)),
    ("folder of 250 characters", folder_row("C:\\" + "\\".join(["L" * 49] * 5),
                                            "C:\\" + "\\".join(["L" * 49] * 5) + "\\" + TITLE)),
    ("folder with a trailing dot", folder_row("C:\\Dotted.", "C:\\Dotted\\" + TITLE)),
    ("drive-relative folder", folder_row("C:foo", refused="C:foo")),
    ("temporary folder with %", temporary_row("T%PATH%x%")),
    ("temporary folder with &", temporary_row("T&mkdir PWNED&x")),
    ("temporary folder with ^", temporary_row("T^x^")),
    ("temporary folder with !", temporary_row("T!PATH!x")),
    ("temporary folder in Cyrillic", temporary_row("Временная папка")),
    ("member COM1", member_row(("COM1", b"serial"))),
    ("member aux.txt", member_row(("aux.txt", b"aux"))),
    ("member what?.txt", member_row(("what?.txt", b"what"))),
    ("member a<b>c|d.txt", member_row(("a<b>c|d.txt", b"abcd"))),
    ("folder member dir.", member_row(("dir.", [("in.txt", b"in")]))),
    ("folder member 'sp '", member_row(("sp ", [("in.txt", b"in")]))),
    ("tree deeper than 260 characters", deep_row),
    ("member uninstall.exe", uninstaller_member_row),
    ("running old screen saver", running_saver_row),
    ("uninstall while the screen saver runs", failed_uninstall_row),
    ("user's files in the install folder", user_files_row),
    ("saved screen saver in capitals", saved_saver_row("capitals")),
    ("saved screen saver as an 8.3 name", saved_saver_row("short")),
    ("/pack in a folder with an accent", pack_folder_row),
    ("second stage's folder", stage_folder_row),
]


def main():
    parser = argparse.ArgumentParser()
    for option in ("setup", "stage", "probe"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--only", nargs="*", help="rows whose name holds one of these")
    args = parser.parse_args()
    try:
        display = Display.of_environment("run through scripts/test.sh --windows")
    except OSError as e:
        return checks.cannot_run(e)
    for path in (args.setup, args.stage, args.probe):
        if not os.path.exists(path):
            print("FAILED: no %s (build the installer target)" % path)
            return 1
    table = Table(args, display)
    try:
        for name, row in ROWS:
            if args.only and not any(o in name for o in args.only):
                continue
            print("-- %s" % name)
            before = table.snapshot()
            started = time.monotonic()
            try:
                row(table, name)
            except Abort:
                pass
            finally:
                table.tidy(before)
            print("   (%.0f s)" % (time.monotonic() - started))
    finally:
        table.close()
        display.close()
    return checks.summary("wine hostile names")


if __name__ == "__main__":
    sys.exit(main())
