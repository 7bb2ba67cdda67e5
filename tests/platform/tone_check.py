#!/usr/bin/env python3
"""Records the test sound server's sink while a command plays, then checks
that the recording holds a tone of the given frequency.

    tone_check.py HZ MIN_SECONDS -- COMMAND...

The server and its sink come from the Windows test script (PULSE_SERVER and
LM_SOUND_MONITOR).  The command's own output passes through; the verdict is
one line "tone check: passed ..." or "tone check: FAILED ...", and the exit
code is the command's when it failed, else the check's.
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import sound  # noqa: E402


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        print(__doc__)
        return 2
    hz = float(sys.argv[1])
    min_seconds = float(sys.argv[2])
    command = sys.argv[4:]
    monitor = sound.server()
    if not monitor:
        print("tone check: FAILED: no private sound server (run through scripts/test.sh --windows)")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        heard = sound.Recording(monitor, os.path.join(tmp, "heard.raw"))
        try:
            # The recording runs before the first sound.
            heard.start()
            status = subprocess.call(command)
            time.sleep(0.3)
        finally:
            heard.stop()
        samples = heard.samples()
    verdict, ok = sound.tone_in_blocks(samples, hz, min_seconds)
    print("tone check: %s: %s" % ("passed" if ok else "FAILED", verdict))
    sys.stdout.flush()
    if status != 0:
        return status
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
