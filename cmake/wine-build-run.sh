#!/usr/bin/env bash
# Runs a cross-built Windows program under wine during the build (the boat
# picture is drawn by the program that draws it on Linux), in a wine prefix
# of the build tree's own: the user's prefix and home are never touched.
#   wine-build-run.sh <build dir> <program> [args...]
build="$1"
shift
. "$(dirname "$0")/../scripts/wine-prefix.sh"
export WINEPREFIX="$build/wine-build/prefix" HOME="$build/wine-build/home"
lm_wine_environment
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$WINEPREFIX" "$HOME"
wine "$@"
status=$?
# The prefix's server would otherwise linger after the build.
wineserver -k 2>/dev/null
exit $status
