#!/bin/sh
# Runs a Windows program under wine, then says on standard error how it
# ended, so that a test can require both its own summary and a clean exit
# (wine alone answers 0 even for a program it could not start).
wine "$@"
status=$?
echo "[wine: exit code $status]" >&2
exit $status
