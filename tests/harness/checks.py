"""Verdicts as the drivers print them: one line per check, "ok: ..." or
"FAILED: ...", the failures kept for the summary."""
import os
import sys

# Exit code ctest counts as skipped (SKIP_RETURN_CODE).
SKIPPED = 77

failures = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "FAILED", what))
    sys.stdout.flush()
    if not ok:
        failures.append(what)
    return ok


class Abort(Exception):
    """A failure after which the rest of the case cannot run."""


def require(ok, what):
    if not check(ok, what):
        raise Abort(what)


def fail(what):
    require(False, what)


def required():
    """Whether a missing display (or D-Bus, AT-SPI, ...) fails the test
    instead of skipping it: CI, or LM_REQUIRE_DISPLAY=1."""
    return os.environ.get("LM_REQUIRE_DISPLAY") == "1" or os.environ.get("CI") == "true"


def cannot_run(why):
    """The exit code for a test that cannot run here: skipped, or failed
    where it is required."""
    print("%s: %s" % ("FAILED" if required() else "skipped", why))
    sys.stdout.flush()
    return 1 if required() else SKIPPED


def summary(what):
    """Prints the verdict of a whole run; its exit code."""
    if failures:
        print("%s: %d FAILED" % (what, len(failures)))
        for f in failures:
            print("  FAILED: %s" % f)
        return 1
    print("%s: passed" % what)
    return 0
