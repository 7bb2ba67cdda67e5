"""What the Python end-to-end drivers share: they start the programs as a
user would (natively or under wine) and judge by what a user would see.

    checks   verdicts (check, require), skipping without a display
    wait     waiting for a condition
    display  the X display: XTest input, its windows, screenshots
    shot     a screenshot's pixels
    png      PNG files (GdkPixbuf: libpng underneath)
    program  a program's run, its output in files; starting it natively
    wine     the wine environment (scripts/wine.env), the run's prefix or
             a private one; starting a program under wine
    saver    the saver's end-to-end pieces: a stand-in desktop, a picture,
             "is the water drawn", "does the desktop show through"
    sound    recording the test sound server and finding a tone in it
    atspi    the accessibility tree, on a private D-Bus session

A driver puts tests/ on sys.path and imports these as `harness.<module>`.
"""
