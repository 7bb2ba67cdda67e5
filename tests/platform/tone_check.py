#!/usr/bin/env python3
"""Records the test sound server's sink while a command plays, then checks
that the recording holds a tone of the given frequency.

    tone_check.py HZ MIN_SECONDS [--stall] -- COMMAND...

With --stall the tone rises steadily in loudness while the player stalls
once: the recording must hold a silent stretch between sounding parts (the
stall covered with silence) and its loudness must never fall back (no
replay of sound played before).

The server and its sink come from the Windows test script (PULSE_SERVER and
LM_SOUND_MONITOR).  The command's own output passes through; the verdict is
one line "tone check: passed ..." or "tone check: FAILED ...", and the exit
code is the command's when it failed, else the check's.
"""
import math
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import sound  # noqa: E402

RATE = 44100


def main():
    if "--" not in sys.argv[3:]:
        print(__doc__)
        return 2
    split = sys.argv.index("--", 3)
    options = sys.argv[3:split]
    if any(o != "--stall" for o in options) or split + 1 >= len(sys.argv):
        print(__doc__)
        return 2
    hz = float(sys.argv[1])
    min_seconds = float(sys.argv[2])
    stall = "--stall" in options
    command = sys.argv[split + 1:]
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
    if ok and stall:
        verdict, ok = analyse_stall(samples)
    print("tone check: %s: %s" % ("passed" if ok else "FAILED", verdict))
    sys.stdout.flush()
    if status != 0:
        return status
    return 0 if ok else 1


def has_silent_run(block, length):
    run = 0
    for x in block:
        run = run + 1 if abs(x) < 150 else 0
        if run >= length:
            return True
    return False


def analyse_stall(samples):
    # 10 ms blocks: whole periods of the test's tone, so a block's loudness
    # is steady while the tone is.
    n = RATE // 100
    levels = [math.sqrt(sum(x * x for x in samples[i:i + n]) / n) for i in range(0, len(samples) - n + 1, n)]
    # A block that holds a silent millisecond is the edge of a gap (an
    # underrun covered with silence, as it should be), quieter for that
    # alone: only blocks sounding throughout are compared for loudness.
    whole = [not has_silent_run(samples[i:i + n], RATE // 1000) for i in range(0, len(samples) - n + 1, n)]
    sounding = [v > 300 for v in levels]
    if True not in sounding:
        return "nothing audible", False
    first = sounding.index(True)
    last = len(sounding) - 1 - sounding[::-1].index(True)
    # The longest silent stretch between the first and last sounding block.
    gap = run = 0
    for i in range(first, last + 1):
        run = run + 1 if levels[i] < 150 else 0
        gap = max(gap, run)
    # Whole blocks (their neighbours sound too): each as loud as the loudest
    # before it, within 3 %; a replay of older sound is 5 % quieter or more.
    highest = 0.0
    falls = []
    for i in range(first + 1, last):
        if not (sounding[i - 1] and sounding[i] and sounding[i + 1] and whole[i]):
            continue
        if levels[i] < highest * 0.97:
            falls.append((i * 10, round(levels[i]), round(highest)))
        highest = max(highest, levels[i])
    ok = gap * 10 >= 60 and not falls
    return "silent stretch of %d ms within the sound; loudness falls back %d times%s" % (
        gap * 10, len(falls), (" (first at %d ms: %d after %d)" % falls[0]) if falls else ""), ok


if __name__ == "__main__":
    sys.exit(main())
