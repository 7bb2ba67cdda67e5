"""The accessibility interface (AT-SPI) as a screen reader uses it: the
programs' windows and controls found by role and name, pressed and read.
Runs on a private D-Bus session, so that no other session's programs are
seen.  Needs Debian's python3-pyatspi (scripts/setup.sh)."""
import os
import shutil
import sys


def private_session(argv=None):
    """Runs this script again inside dbus-run-session, unless it already
    runs there; returns only there.  Returns the reason when it cannot."""
    if os.environ.get("LM_ATSPI_PRIVATE_BUS") == "1":
        return None
    runner = shutil.which("dbus-run-session")
    if not runner:
        return "dbus-run-session is not installed (scripts/setup.sh installs it)"
    env = dict(os.environ, LM_ATSPI_PRIVATE_BUS="1")
    script = os.path.abspath(sys.argv[0])
    os.execvpe(runner, [runner, "--", sys.executable, script] + (sys.argv[1:] if argv is None else argv), env)


def load():
    """pyatspi, or the reason it cannot be had."""
    try:
        import pyatspi
        return pyatspi, None
    except ImportError:
        return None, "python3-pyatspi is not installed (scripts/setup.sh installs it)"


def _pyatspi():
    import pyatspi
    return pyatspi


def applications():
    for app in _pyatspi().Registry.getDesktop(0):
        if app is not None:
            yield app


def application_of(pid):
    """The application of a process, or None."""
    for app in applications():
        try:
            if app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def window(name):
    """A visible top-level window of any application, by name."""
    visible = _pyatspi().STATE_VISIBLE
    for app in applications():
        for w in app:
            if w is not None and w.name == name and w.getState().contains(visible):
                return w
    return None


def _role_matches(node, role):
    """role is a role name ("push button") or one of pyatspi's ROLE_ values."""
    if role is None:
        return True
    return node.getRoleName() == role if isinstance(role, str) else node.getRole() == role


def find(root, name, role=None, showing=False, breadth_first=False):
    """A control under root by name (and role); with showing=True only one
    that is on the screen."""
    if root is None:
        return None
    pyatspi = _pyatspi()

    def match(node):
        try:
            if node is None or node.name != name or not _role_matches(node, role):
                return False
            return not showing or node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    return pyatspi.utils.findDescendant(root, match, breadth_first)


def find_all(root, predicate):
    return _pyatspi().utils.findAllDescendants(root, predicate)


def has_state(node, state):
    return node.getState().contains(state)


def press(node):
    node.queryAction().doAction(0)


def desktop_summary():
    """The applications and their windows, for a failure's message."""
    return [(app.name, [w.name for w in app]) for app in applications()]
