"""Windows programs under wine: the environment every run gets (defined
once, in scripts/wine.env), the test run's prefix (made by
scripts/wine-prefix.sh) or a private one made here, and starting programs
in it as `harness.program.Native` starts them on Linux.

Wine answers 0 even for a program it could not start: the drivers judge by
what they see, never by wine's exit code alone."""
import os
import re
import shutil
import time

from harness.checks import require
from harness.program import Program, run_to_end
from harness.wait import wait_until

ENV_FILE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts",
                                         "wine.env"))


def settings():
    """scripts/wine.env: (name, value, only when unset) triples."""
    found = []
    with open(ENV_FILE) as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"^([A-Z_][A-Z0-9_]*)(\??)=(.*)$", line)
            if not m:
                raise ValueError("%s: not NAME=VALUE: %r" % (ENV_FILE, line))
            found.append((m.group(1), m.group(3), m.group(2) == "?"))
    return found


def environment(base):
    """`base` with the wine settings applied."""
    env = dict(base)
    for name, value, only_unset in settings():
        if only_unset:
            env.setdefault(name, value)
        else:
            env[name] = value
    return env


def windows_path(path):
    """A Linux path as a Windows program sees it (drive Z: is /)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wine:
    """Starts Windows programs in one prefix; the same calls as Native."""

    def __init__(self, env):
        self.env = env

    @classmethod
    def of_run(cls):
        """The test run's prefix, display and sound server, as
        scripts/test-windows.sh set them."""
        return cls(environment(os.environ))

    def argv(self, command):
        return ["wine"] + list(command)

    def start(self, command, workdir, name, env=None, cwd=None):
        return Program(self.argv(command), self.env if env is None else env, workdir, name, cwd=cwd)

    def run(self, command, timeout=120, env=None):
        return run_to_end(self.argv(command), self.env if env is None else env, timeout)

    def tool(self, command, timeout=120):
        """One of wine's own tools (wineboot, wineserver) in this prefix."""
        return run_to_end(list(command), self.env, timeout)

    def reg_query(self, key, value=None):
        """{name: (type, data)} of a registry key, or None when it is not there."""
        p = self.run(["reg", "query", key] + (["/v", value] if value else []))
        if p.returncode != 0:
            return None
        values = {}
        for line in p.stdout.splitlines():
            m = re.match(r"^\s{4}(\S.*?)\s{4}(REG_\w+)\s{4}(.*)$", line)
            if m:
                values[m.group(1)] = (m.group(2), m.group(3).strip())
            else:
                m = re.match(r"^\s{4}(\S.*?)\s{4}(REG_\w+)\s*$", line)
                if m:
                    values[m.group(1)] = (m.group(2), "")
        return values

    def report(self, programs, tail=None):
        """What the programs of a case said, for the log of a run.  (The one
        place to add what else wine can tell about a run that went wrong.)"""
        for program in programs:
            for what, text in (("output", program.output()), ("standard error", program.errors())):
                text = text.strip()
                if text:
                    print("-- %s's %s:\n%s" % (program.name, what, text[-tail:] if tail else text))


class Prefix(Wine):
    """A wine prefix and HOME of a case's own under `root`, with its own
    wineserver, on the display `display`; made with wineboot, removed by
    close()."""

    def __init__(self, root, display):
        self.root = root
        self.path = os.path.join(root, "prefix")
        self.home = os.path.join(root, "home")
        os.makedirs(self.path)
        os.makedirs(self.home)
        env = environment(os.environ)
        env.update({"WINEPREFIX": self.path, "HOME": self.home, "DISPLAY": display})
        env.pop("WAYLAND_DISPLAY", None)
        super().__init__(env)
        started = time.monotonic()
        p = self.tool(["wineboot", "--init"], timeout=240)
        require(p.returncode == 0 and os.path.isdir(self.unix("C:\\windows\\system32")),
                "a fresh wine prefix was made (%.0f s)" % (time.monotonic() - started))

    def unix(self, path):
        """The Linux path of a Windows path of the prefix (drive letter and
        backslashes)."""
        m = re.match(r"^([A-Za-z]):\\?(.*)$", path)
        if not m:
            raise ValueError("not a Windows path: %r" % path)
        rest = m.group(2).replace("\\", "/")
        return os.path.join(self.path, "dosdevices", m.group(1).lower() + ":", rest)

    def restart(self):
        """Ends the prefix's wineserver; the next program starts a new one
        (which reads the registry's settings for wine anew)."""
        self.tool(["wineserver", "-k"])
        self.tool(["wineserver", "-w"], timeout=60)

    def close(self):
        self.tool(["wineserver", "-k"])
        wait_until(lambda: self.tool(["wineserver", "-k"]).returncode != 0, 10, 0.2)
        shutil.rmtree(self.root, ignore_errors=True)
