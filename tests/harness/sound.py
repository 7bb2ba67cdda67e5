"""What the test sound server played: scripts/test-windows.sh starts a
private PulseAudio server with one silent sink (PULSE_SERVER) and names its
monitor (LM_SOUND_MONITOR); a recording of the monitor is what a user would
have heard.  Mono 16-bit samples at RATE."""
import math
import os
import subprocess

from harness.wait import wait_until

RATE = 44100


def server():
    """The monitor to record, or None without the private server."""
    monitor = os.environ.get("LM_SOUND_MONITOR")
    return monitor if monitor and os.environ.get("PULSE_SERVER") else None


class Recording:
    """parec of the monitor into a file, from start() (which returns once
    the sink's silence is coming in: a loaded machine connects late) to
    stop()."""

    def __init__(self, monitor, path):
        self.monitor = monitor
        self.path = path
        self.file = None
        self.process = None

    def start(self):
        self.file = open(self.path, "wb")
        self.process = subprocess.Popen(["parec", "--device=" + self.monitor, "--format=s16le", "--rate=%d" % RATE,
                                         "--channels=1", "--raw", "--latency-msec=20"], stdout=self.file)
        wait_until(lambda: self.size() >= RATE // 5 or self.process.poll() is not None, 10, 0.05)
        return self

    def size(self):
        return os.path.getsize(self.path)

    def stop(self):
        if self.process:
            self.process.terminate()
            self.process.wait()
        if self.file:
            self.file.close()

    def samples(self):
        with open(self.path, "rb") as f:
            data = f.read()
        return [int.from_bytes(data[i:i + 2], "little", signed=True) for i in range(0, len(data) - 1, 2)]


def goertzel(block, f):
    k = 2 * math.cos(2 * math.pi * f / RATE)
    s1 = s2 = 0.0
    for x in block:
        s1, s2 = x + k * s1 - s2, s1
    return s1 * s1 + s2 * s2 - k * s1 * s2


def neighbour_ratio(probe, hz):
    """The tone's power against its neighbours an octave away either side."""
    on = goertzel(probe, hz)
    off = max(goertzel(probe, hz / 2), goertzel(probe, hz * 1.5), goertzel(probe, hz * 0.75))
    return on / max(off, 1e-9)


def tone_in_blocks(samples, hz, min_seconds):
    """Whether a recording holds min_seconds of the tone, judged by 50 ms
    blocks: the audible ones (well above the silent sink's zeros) must add
    up to min_seconds, and in them the tone must be what sounds.  A verdict
    for the log and whether it passed."""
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
    ratio = neighbour_ratio(loud[len(loud) // 2], hz)
    ok = abs(measured - hz) <= hz * 0.03 and ratio > 100
    return "%.2f s audible, zero crossings give %.1f Hz (%.0f Hz expected), tone/neighbour power %.0f" % (
        heard, measured, hz, ratio), ok


def tone_in_stretches(samples, hz, min_seconds):
    """Whether a recording holds min_seconds of the tone, judged by the
    stretches where it sounds (1 ms pieces that reach a fifth of full
    scale), so that gaps in the playback (a machine too busy to keep the
    sound buffer filled) do not bend the pitch; the gaps are counted and
    told.  A verdict for the log and whether it passed."""
    piece = RATE // 1000
    sounding = [max(abs(v) for v in samples[i:i + piece]) > 6500 for i in range(0, len(samples) - piece + 1, piece)]
    runs = []
    start = None
    for i, on in enumerate(sounding + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            runs.append((start, i))
            start = None
    crossings = seconds = 0.0
    for a, b in runs:
        if b - a < 20:
            continue
        stretch = samples[a * piece:b * piece]
        crossings += sum(1 for i in range(1, len(stretch)) if (stretch[i - 1] < 0) != (stretch[i] < 0))
        seconds += (len(stretch) - 1) / RATE
    heard = sum(sounding) / 1000.0
    gaps = max(0, len(runs) - 1)
    if heard < min_seconds or seconds == 0:
        return "%.2f s sounding, %.2f s needed" % (heard, min_seconds), False
    measured = crossings / 2 / seconds
    # The tone's power against its neighbours, in the longest stretch.
    a, b = max(runs, key=lambda r: r[1] - r[0])
    ratio = neighbour_ratio(samples[a * piece:a * piece + min(b - a, 50) * piece], hz)
    ok = abs(measured - hz) <= hz * 0.03 and ratio > 100
    return ("%.2f s sounding in %d stretches (%d gaps), zero crossings give %.1f Hz (%.0f Hz expected), "
            "tone/neighbour power %.0f" % (heard, len(runs), gaps, measured, hz, ratio)), ok
