"""A run of a program under test: its output in files (not pipes: a
service the program starts, such as wine's, inherits them and would hold a
pipe open long after the program ended), its own process group, so that
what it started ends with it.

How a program is started is a parameter of the scenario: `Native` here,
`harness.wine.Wine` for a Windows program.  Both have the same calls."""
import os
import re
import signal
import subprocess
import tempfile

from harness.wait import wait_until


class Program:
    """One program started in the background."""

    def __init__(self, argv, env, workdir, name, cwd=None):
        self.name = name
        self.argv = list(argv)
        self.out_path = os.path.join(workdir, name + ".out")
        self.err_path = os.path.join(workdir, name + ".err")
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.process = subprocess.Popen(argv, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL,
                                            start_new_session=True, cwd=cwd)
        self.pid = self.process.pid
        self.status = None

    def running(self):
        if self.status is None:
            self.status = self.process.poll()
        return self.status is None

    def wait_end(self, seconds):
        return wait_until(lambda: not self.running(), seconds, 0.1)

    def gone(self):
        """No process of its group is left (what it started included)."""
        try:
            os.killpg(self.process.pid, 0)
            return False
        except ProcessLookupError:
            return True

    def stop(self):
        if self.running():
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.process.wait()

    def _read(self, path):
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace").replace("\r\n", "\n")

    def errors(self):
        return self._read(self.err_path)

    def output(self):
        return self._read(self.out_path)

    def frames_rendered(self):
        """What the saver says it drew (LUMENMERE_FRAME_REPORT=1); -1 when
        it said nothing."""
        m = re.search(r"(\d+) frames rendered", self.errors())
        return int(m.group(1)) if m else -1


def run_to_end(argv, env, timeout):
    """Runs a program to its end (killed after `timeout` seconds); its exit
    status and output as text.  Through files, as above."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(argv, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL)
        try:
            p.wait(timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(p.args, p.returncode, out.read().decode("utf-8", "replace"),
                                           err.read().decode("utf-8", "replace"))


class Native:
    """Starts the programs as they are, in an environment of the caller's."""

    def __init__(self, env=None):
        self.env = dict(os.environ) if env is None else env

    def argv(self, command):
        return list(command)

    def start(self, command, workdir, name, env=None, cwd=None):
        return Program(self.argv(command), self.env if env is None else env, workdir, name, cwd=cwd)

    def run(self, command, timeout=120, env=None):
        return run_to_end(self.argv(command), self.env if env is None else env, timeout)
