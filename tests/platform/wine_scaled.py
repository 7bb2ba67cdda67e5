#!/usr/bin/env python3
"""A Windows test program run under wine on a display scaled to DPI dots
per inch (144 is 150 %), in a prefix, wineserver and X display of its own.

    wine_scaled.py DPI PROGRAM [ARGUMENTS...]

Prints the program's output, then "[wine: exit code N]" as
cmake/wine-run.sh does, so that ctest judges it by GoogleTest's own summary
and the exit status together.  LM_SCREENSHOT_SUFFIX tells the program's
screenshots apart from those taken at 96 dots per inch.  Without Xvfb the
test is skipped (77), or fails when LM_REQUIRE_DISPLAY=1 or CI=true.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import checks  # noqa: E402
from harness.checks import Abort  # noqa: E402
from harness.wine import Isolated  # noqa: E402


def main():
    if len(sys.argv) < 3 or not sys.argv[1].isdigit():
        print(__doc__)
        return 2
    dpi = int(sys.argv[1])
    isolated = Isolated()
    try:
        _, wine = isolated.__enter__()
    except OSError as e:
        return checks.cannot_run(e)
    except Abort:
        return 1
    try:
        wine.set_dpi(dpi)
        env = dict(wine.env, LM_SCREENSHOT_SUFFIX="-%ddpi" % dpi)
        p = wine.run(sys.argv[2:], timeout=600, env=env)
        sys.stdout.write(p.stdout.replace("\r\n", "\n"))
        sys.stdout.write(p.stderr.replace("\r\n", "\n"))
        print("[wine: exit code %d]" % p.returncode)
        return p.returncode
    except Abort:
        return 1
    finally:
        isolated.__exit__(None, None, None)


if __name__ == "__main__":
    sys.exit(main())
