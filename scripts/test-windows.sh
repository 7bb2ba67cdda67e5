#!/usr/bin/env bash
# The Windows cross-build and its tests under wine (scripts/test.sh --windows).
#   scripts/test-windows.sh [ctest arguments...]
# Builds build-win/ with cmake/toolchain-mingw-i686.cmake and runs the test
# programs through ctest in a private wine prefix with a temporary HOME.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-win"

"$here/scripts/setup-windows.sh" "$build"
# The options on every run, so that an earlier configure can't hide them.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLM_WERROR=ON \
  -DCMAKE_TOOLCHAIN_FILE="$here/cmake/toolchain-mingw-i686.cmake" >/dev/null
cmake --build "$build" -j"$(nproc)"

scratch="$(mktemp -d /tmp/lumenmere-wine-XXXXXX)"
export WINEPREFIX="$scratch/prefix"
export HOME="$scratch/home"
mkdir -p "$HOME" "$WINEPREFIX"
# No menu entries or file associations in the user's desktop, no Mono or
# Gecko installers (they make creating the prefix slow), no debug chatter.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export WINEDEBUG="${WINEDEBUG:--all}"
# Console programs only: no window, so no display.
unset DISPLAY WAYLAND_DISPLAY

wineserver_started=no
finish() {
  if [ "$wineserver_started" = yes ]; then wineserver -k 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap finish EXIT

# One wineserver for the whole run, and the prefix made before ctest starts:
# wine's background services started by the first program would otherwise
# hold ctest's output pipe open until they time out.
wineserver -p
wineserver_started=yes
wine cmd /c exit >/dev/null 2>&1 || true

log="$scratch/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@" 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
ran="$(sed -n 's/.*tests passed, [0-9]* tests\? failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
echo "Tests run under wine: ${ran:-0}"
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { echo "test-windows: no test ran under wine" >&2; exit 1; }
exit "$status"
