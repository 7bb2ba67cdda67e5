"""Windows programs under wine: the environment every run gets (defined
once, in scripts/wine.env), the test run's prefix (made by
scripts/wine-prefix.sh) or a private one made here, and starting programs
in it as `harness.program.Native` starts them on Linux.

Wine answers 0 even for a program it could not start: the drivers judge by
what they see, never by wine's exit code alone."""
import os
import re
import shutil
import sys
import tempfile
import time

from harness.checks import require
from harness.display import Display, PrivateDisplay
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

    def report(self, programs, tail=None, display=None):
        """What the programs of a case said, for the log of a run, and for
        each one still running what it is doing (see explain).  Called
        before the case stops its programs."""
        for program in programs:
            if program.running() and not getattr(program, "explained", False):
                self.explain(program, display)
        for program in programs:
            for what, text in (("output", program.output()), ("standard error", program.errors())):
                text = text.strip()
                if text:
                    print("-- %s's %s:\n%s" % (program.name, what, text[-tail:] if tail else text))

    def ends(self, program, seconds, display=None):
        """Whether the program ends within `seconds`; it says how long its
        end took, and when it does not end, what it is doing (explain)."""
        started = time.monotonic()
        if program.wait_end(seconds):
            print("-- %s ended %.2f s after it was told to" % (program.name, time.monotonic() - started))
            return True
        self.explain(program, display)
        return False

    def explain(self, program, display=None):
        """Prints what a program that should have ended is doing, so that a
        flaky end never passes unexplained: where the display sends keys
        (the focus, keys held down, grabs) and its windows, the state of the
        process's threads as Linux sees them, and every thread's stack as
        wine's debugger reads it."""
        program.explained = True
        print("-- %s is still running; what it is doing:" % program.name)
        if display is not None:
            try:
                print(display.input_state())
                print("windows: %s" % ", ".join("%s %r (%s) %dx%d+%d+%d" % (
                    w["id"], w["name"], w["class"], w["width"], w["height"], w["x"], w["y"])
                    for w in display.windows()))
            except OSError as e:
                print("the display could not be asked: %s" % e)
        print(threads_of(program.pid))
        print(self.stacks(program))
        sys.stdout.flush()

    def debugger_env(self):
        """The environment with wine's debugger allowed (wine.env turns it
        off so that a crash ends at once)."""
        env = dict(self.env)
        kept = [name for name in env.get("WINEDLLOVERRIDES", "").split("=")[0].split(",") if
                name and name != "winedbg.exe"]
        rest = env.get("WINEDLLOVERRIDES", "").partition("=")[2]
        env["WINEDLLOVERRIDES"] = ",".join(kept) + "=" + rest if kept else ""
        return env

    def stacks(self, program):
        """Every thread's stack of every Windows process of the prefix
        (winedbg's `bt all`: the program's, and the services it may wait
        on), the program's own frames named through its debugging
        information."""
        p = run_to_end(["winedbg", "--command", "bt all"], self.debugger_env(), 120)
        text = p.stdout + p.stderr[-1000:]
        image = program.argv[1] if len(program.argv) > 1 else ""
        if re.match(r"^[A-Za-z]:\\", image) and hasattr(self, "unix"):
            image = self.unix(image)  # a program installed into the prefix
        return "every thread's stack (winedbg):\n" + (name_frames(text, image) if os.path.isfile(image) else text)


def name_frames(text, image):
    """winedbg's lines for frames of `image` (a Windows program without
    symbols it can read) with the function, file and line added."""
    module = os.path.basename(image)
    pattern = re.compile(r"0x([0-9a-f]+) in %s \(\+0x[0-9a-f]+\)" % re.escape(module), re.I)
    addresses = sorted({m.group(1) for m in pattern.finditer(text)})
    tool = shutil.which("i686-w64-mingw32-addr2line")
    if not addresses or not tool:
        return text
    p = run_to_end([tool, "-f", "-e", image] + ["0x" + a for a in addresses], dict(os.environ), 60)
    lines = p.stdout.splitlines()
    if len(lines) != 2 * len(addresses):
        return text
    functions = [f if not f.startswith("Z") else "_" + f for f in lines[0::2]]
    if shutil.which("c++filt"):
        demangled = run_to_end(["c++filt"] + functions, dict(os.environ), 60).stdout.splitlines()
        if len(demangled) == len(functions):
            functions = demangled
    named = {a: "%s %s" % (f, os.path.basename(where)) for a, f, where in zip(addresses, functions, lines[1::2])}
    return pattern.sub(lambda m: m.group(0) + " " + named[m.group(1)], text)


def threads_of(pid):
    """The threads of a Linux process: state and where the kernel has them
    waiting."""
    lines = []
    try:
        tasks = sorted(os.listdir("/proc/%d/task" % pid), key=int)
    except OSError:
        return "process %d: gone" % pid
    for tid in tasks:
        base = "/proc/%d/task/%s/" % (pid, tid)
        try:
            with open(base + "stat") as f:
                stat = f.read()
            with open(base + "wchan") as f:
                wchan = f.read().strip()
        except OSError:
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        state = stat[stat.rindex(")") + 2:].split()[0]
        lines.append("  thread %s %s: %s, waiting in %s" % (tid, name, state, wchan or "-"))
    return "process %d, threads as Linux sees them:\n%s" % (pid, "\n".join(lines))


def _link_or_copy(source, target):
    """A prefix's file for a copy of it: the large libraries hard-linked
    (a prefix holds over a gigabyte of them and no case writes them), what
    wine or a case may rewrite in place copied."""
    if os.path.getsize(source) >= 65536 and not source.lower().endswith((".reg", ".ini")):
        try:
            os.link(source, target)
            return target
        except OSError:
            pass
    return shutil.copy2(source, target)


class Prefix(Wine):
    """A wine prefix and HOME of a case's own under `root`, with its own
    wineserver, on the display `display`; removed by close().  It is a copy
    of the run's template prefix (LM_WINE_TEMPLATE_PREFIX, made once by
    scripts/test-windows.sh) when there is one and `fresh` is not asked
    for, else made with wineboot."""

    def __init__(self, root, display, fresh=True):
        self.root = root
        self.path = os.path.join(root, "prefix")
        self.home = os.path.join(root, "home")
        template = os.environ.get("LM_WINE_TEMPLATE_PREFIX")
        started = time.monotonic()
        copied = not fresh and template and os.path.isfile(os.path.join(template, "system.reg"))
        if copied:
            shutil.copytree(template, self.path, symlinks=True, copy_function=_link_or_copy)
        else:
            os.makedirs(self.path)
        os.makedirs(self.home)
        env = environment(os.environ)
        env.update({"WINEPREFIX": self.path, "HOME": self.home, "DISPLAY": display})
        env.pop("WAYLAND_DISPLAY", None)
        super().__init__(env)
        if copied:
            # The prefix's services start now, not inside the case's first
            # timed wait.
            p = self.run(["cmd", "/c", "exit"], timeout=240)
            require(p.returncode == 0, "the copied wine prefix starts (%.0f s)" % (time.monotonic() - started))
        else:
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

    def set_dpi(self, dpi):
        """Makes the prefix's display scaled: `dpi` logical pixels per inch
        (96 is 100 %, 144 is 150 %), as Windows keeps the setting; its
        programs see it from the next start of the wineserver."""
        for key in (r"HKCU\Control Panel\Desktop", r"HKLM\System\CurrentControlSet\Hardware Profiles\Current"
                    r"\Software\Fonts"):
            p = self.run(["reg", "add", key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"])
            require(p.returncode == 0, "LogPixels %d set in %s: %s" % (dpi, key, p.stdout + p.stderr))
        self.restart()

    def close(self):
        """Ends every process of the prefix (what a case left running
        included) and removes it."""
        self.tool(["wineserver", "-k"])
        wait_until(lambda: self.tool(["wineserver", "-k"]).returncode != 0, 10, 0.2)
        shutil.rmtree(self.root, ignore_errors=True)


class Isolated:
    """A case's own display, wine prefix and wineserver: nothing an earlier
    test left behind (a window holding the keyboard focus, a key held
    down, a program still running in the run's prefix, wineserver state)
    reaches it, and what the case leaves ends with it.  Use as a context
    manager: `with Isolated() as (display, wine):`."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="lumenmere-wine-case-")
        self.screen = None
        self.display = None
        self.wine = None

    def __enter__(self):
        try:
            self.screen = PrivateDisplay()
            self.display = Display(self.screen.name)
            self.wine = Prefix(os.path.join(self.root, "wine"), self.screen.name, fresh=False)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self.display, self.wine

    def __exit__(self, *exc):
        if self.wine is not None:
            self.wine.close()
        if self.display is not None:
            self.display.close()
        if self.screen is not None:
            self.screen.close()
        shutil.rmtree(self.root, ignore_errors=True)
        return False
