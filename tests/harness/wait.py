"""Waiting for a condition: the programs under test answer at their own
pace, slower on a busy machine."""
import time


def wait_until(predicate, seconds, step=0.2):
    """Asks until the predicate gives a true value or the time is up (it is
    asked once more at the end); its last answer."""
    deadline = time.monotonic() + seconds
    while True:
        result = predicate()
        if result or time.monotonic() >= deadline:
            return result
        time.sleep(step)


def wait_for(what, predicate, seconds=30.0, step=0.1):
    """The predicate's first true value; AssertionError naming `what` when
    none comes in time."""
    result = wait_until(predicate, seconds, step)
    if not result:
        raise AssertionError("timed out waiting for %s" % what)
    return result
