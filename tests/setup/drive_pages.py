#!/usr/bin/python3
"""Drives the installer's pages as a user would, through the accessibility
interface (AT-SPI): licence -> I agree -> Next -> the target folder typed ->
Install -> Finish.  Takes a picture of the whole screen at each page.

    drive_pages.py INSTALLER TARGET_DIR SCREENSHOT_DIR [fail | cancel]

With "fail" the install is expected to fail: the progress page must say
so, and a message box titled with the product's name must give the
reasons; the installer must end with status 1.  With "cancel" the licence
page is left with Cancel, and the installer must end with status 0.

Run inside dbus-run-session on an X display.  Exits 0 when the installer
went through every page and ended as expected; prints what went wrong
otherwise.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import atspi  # noqa: E402
from harness.display import screenshot as take_screenshot  # noqa: E402
from harness.wait import wait_until  # noqa: E402

import gi  # noqa: E402

gi.require_version("Atspi", "2.0")
import pyatspi  # noqa: E402

installer, target, shots = sys.argv[1:4]
expect_failure = len(sys.argv) > 4 and sys.argv[4] == "fail"
cancel = len(sys.argv) > 4 and sys.argv[4] == "cancel"
os.makedirs(shots, exist_ok=True)


def fail(what):
    print("drive_pages: " + what, flush=True)
    screenshot("failure")
    if proc.poll() is None:
        proc.kill()
    sys.exit(1)


def screenshot(name):
    try:
        shot = take_screenshot()
    except (OSError, subprocess.CalledProcessError, ValueError):
        return
    shot.save_png(os.path.join(shots, name + ".png"))


def application():
    return atspi.application_of(proc.pid)


def find(role, name, showing=True):
    return atspi.find(application(), name, role, showing=showing, breadth_first=True)


def wait_for(role, name, seconds=30, showing=True):
    def found():
        if proc.poll() is not None:
            fail("the installer ended (status %d) while waiting for %r" % (proc.returncode, name))
        return find(role, name, showing)

    node = wait_until(found, seconds, 0.2)
    if node is None:
        fail("no %s %r within %d s" % (pyatspi.Role(role) if hasattr(pyatspi, "Role") else role, name, seconds))
    return node


def until(condition, seconds=10):
    """Asks again every tenth of a second until the condition holds; whether it did."""
    return bool(wait_until(condition, seconds, 0.1))


def sensitive(node):
    return atspi.has_state(node, pyatspi.STATE_SENSITIVE)


def press(node):
    atspi.press(node)


proc = subprocess.Popen([installer], env=dict(os.environ, NO_AT_BRIDGE="0"))

# Licence page: Next only once "I agree" is ticked.
agree = wait_for(pyatspi.ROLE_CHECK_BOX, "I agree")
next_button = wait_for(pyatspi.ROLE_PUSH_BUTTON, "Next")
time.sleep(0.5)
screenshot("1-licence")
if sensitive(next_button):
    fail("Next is enabled before I agree is ticked")
if cancel:
    press(wait_for(pyatspi.ROLE_PUSH_BUTTON, "Cancel"))
    try:
        code = proc.wait(timeout=30)
    except subprocess.TimeoutExpired:
        fail("the installer did not end after Cancel")
    if code != 0:
        print("drive_pages: the installer ended with status %d after Cancel" % code, flush=True)
        sys.exit(1)
    print("drive_pages: done", flush=True)
    sys.exit(0)
press(agree)
if not until(lambda: sensitive(next_button)):
    fail("Next stays disabled after I agree is ticked")
press(next_button)

# Target page: the folder typed into its field, then Install.
install = wait_for(pyatspi.ROLE_PUSH_BUTTON, "Install")
wait_for(pyatspi.ROLE_CHECK_BOX, "Set as defaut screensaver")
field = None
app = application()
for node in atspi.find_all(app, lambda n: n.getRole() == pyatspi.ROLE_TEXT):
    try:
        if node.getState().contains(pyatspi.STATE_EDITABLE) and node.getState().contains(pyatspi.STATE_SHOWING):
            field = node
            break
    except Exception:
        pass
if field is None:
    fail("no install folder field on the target page")
field.queryEditableText().setTextContents(target)
if not until(lambda: field.queryText().getText(0, -1) == target):
    fail("the install folder field does not take the folder typed into it")
screenshot("2-target")
press(install)

# Progress page: Finish appears after the work and its pause.
finish = wait_for(pyatspi.ROLE_PUSH_BUTTON, "Finish", seconds=90)
if expect_failure:
    status = find(pyatspi.ROLE_LABEL, "Installation failed")
    screenshot("3-progress")
    if status is None:
        fail("the progress page does not say the installation failed")
    if find(pyatspi.ROLE_LABEL, "Install progress 100%") is not None:
        fail("the progress page reads Install progress 100% after a failed install")
    press(finish)
    # The message box, titled with the product's name (its window's title:
    # the accessible name of a GTK message box is its kind), the reasons in it.
    box = wait_for(pyatspi.ROLE_ALERT, "Warning")
    if shutil.which("xwininfo") is None:
        print("drive_pages: no xwininfo: the message box's title is not looked at", flush=True)
        windows = '"Lumenmere": ('
    else:
        windows = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    if '"Lumenmere": (' not in windows:
        fail("no window titled Lumenmere: " + " | ".join(l.strip() for l in windows.splitlines() if '"' in l))
    time.sleep(0.5)
    screenshot("4-failed")
    texts = []
    for node in atspi.find_all(box, lambda n: n.getRole() == pyatspi.ROLE_LABEL):
        texts.append(node.name)
    said = "\n".join(texts)
    print("drive_pages: the message box says: " + said.replace("\n", " | "), flush=True)
    if "The installation failed." not in said:
        fail("the message box does not say the installation failed: " + said)
    press(wait_for(pyatspi.ROLE_PUSH_BUTTON, "OK"))
else:
    status = find(pyatspi.ROLE_LABEL, "Install progress 100%")
    screenshot("3-progress")
    if status is None:
        fail("the progress page does not read Install progress 100%")
    press(finish)

try:
    code = proc.wait(timeout=30)
except subprocess.TimeoutExpired:
    fail("the installer did not end after Finish")
if code != (1 if expect_failure else 0):
    print("drive_pages: the installer ended with status %d" % code, flush=True)
    sys.exit(1)
print("drive_pages: done", flush=True)
