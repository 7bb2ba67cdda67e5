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

RATE = 44100


def main():
    if "--" not in sys.argv[3:]:
        print(__doc__)
        return 2
    split = sys.argv.index("--", 3)
    options = sys.argv[3:split]
    if len(sys.argv) < 5 or any(o != "--stall" for o in options) or split + 1 >= len(sys.argv):
        print(__doc__)
        return 2
    hz = float(sys.argv[1])
    min_seconds = float(sys.argv[2])
    stall = "--stall" in options
    command = sys.argv[split + 1:]
    monitor = os.environ.get("LM_SOUND_MONITOR")
    if not monitor or not os.environ.get("PULSE_SERVER"):
        print("tone check: FAILED: no private sound server (run through scripts/test.sh --windows)")
        return 1
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "heard.raw")
        with open(raw, "wb") as out:
            rec = subprocess.Popen(["parec", "--device=" + monitor, "--format=s16le", "--rate=%d" % RATE,
                                    "--channels=1", "--raw", "--latency-msec=20"], stdout=out)
            # The recording runs before the first sound: wait until the
            # sink's silence is coming in (a loaded machine connects late).
            deadline = time.monotonic() + 10
            while os.path.getsize(raw) < RATE // 5 and time.monotonic() < deadline and rec.poll() is None:
                time.sleep(0.05)
            status = subprocess.call(command)
            time.sleep(0.3)
            rec.terminate()
            rec.wait()
        with open(raw, "rb") as f:
            data = f.read()
    samples = [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]
    verdict, ok = analyse(samples, hz, min_seconds)
    if ok and stall:
        verdict, ok = analyse_stall(samples)
    print("tone check: %s: %s" % ("passed" if ok else "FAILED", verdict))
    sys.stdout.flush()
    if status != 0:
        return status
    return 0 if ok else 1


def goertzel(block, f):
    k = 2 * math.cos(2 * math.pi * f / RATE)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def analyse(samples, hz, min_seconds):
    # Blocks of 50 ms: the audible ones (well above the silent sink's zeros)
    # must add up to min_seconds, and in them the tone must be what sounds.
    n = RATE // 20
    blocks = [samples[i:i + n] for i in range(0, len(samples) - n + 1, n)]
    loud = [b for b in blocks if math.sqrt(sum(x * x for x in b) / n) > 500]
    heard = len(loud) * n / RATE
    if heard < min_seconds:
        return "%.2f s audible of %.2f s recorded, %.2f s needed" % (heard, len(samples) / RATE, min_seconds), False
    # The pitch of each audible block, from the zero crossings of its
    # sounding 5 ms pieces only: a loaded machine plays with short gaps, which
    # would otherwise count as time without crossings.  The first and last
    # audible blocks may be partly silent: the pitch is measured on those in
    # between, and the middle value of the blocks is the tone's.
    inner = loud[1:-1] if len(loud) > 2 else loud
    piece = RATE // 200
    pitches = []
    for b in inner:
        crossings = sounding = 0
        for start in range(0, n - piece + 1, piece):
            p = b[start:start + piece]
            if math.sqrt(sum(x * x for x in p) / piece) <= 500:
                continue
            crossings += sum(1 for i in range(1, piece) if (p[i - 1] < 0) != (p[i] < 0))
            sounding += piece - 1
        if sounding:
            pitches.append(crossings / 2 / (sounding / RATE))
    pitches.sort()
    measured = pitches[len(pitches) // 2] if pitches else 0.0
    # The tone's power against its neighbours an octave away either side.
    probe = loud[len(loud) // 2]
    on = goertzel(probe, hz)
    off = max(goertzel(probe, hz / 2), goertzel(probe, hz * 1.5), goertzel(probe, hz * 0.75))
    ratio = on / max(off, 1e-9)
    ok = abs(measured - hz) <= hz * 0.03 and ratio > 100
    return "%.2f s audible, zero crossings give %.1f Hz (%.0f Hz expected), tone/neighbour power %.0f" % (
        heard, measured, hz, ratio), ok


def analyse_stall(samples):
    # 10 ms blocks: whole periods of the test's tone, so a block's loudness
    # is steady while the tone is.
    n = RATE // 100
    levels = [math.sqrt(sum(x * x for x in samples[i:i + n]) / n) for i in range(0, len(samples) - n + 1, n)]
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
        if not (sounding[i - 1] and sounding[i] and sounding[i + 1]):
            continue
        if levels[i] < highest * 0.97:
            falls.append((i * 10, round(levels[i]), round(highest)))
        highest = max(highest, levels[i])
    ok = gap * 10 >= 60 and not falls
    return "silent stretch of %d ms within the sound; loudness falls back %d times%s" % (
        gap * 10, len(falls), (" (first at %d ms: %d after %d)" % falls[0]) if falls else ""), ok


if __name__ == "__main__":
    sys.exit(main())
