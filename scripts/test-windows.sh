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

. "$here/scripts/wine-prefix.sh"
lm_wine_private_prefix

# The window system, the desktop snapshot and Direct3D need an X display:
# a private virtual one (as scripts/test.sh gives the Linux tests), and the
# prefix's wineserver started again to take it.
if command -v Xvfb >/dev/null; then
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display_number <&"$displayfd" || { echo "test-windows: Xvfb did not start" >&2; exit 1; }
  exec {displayfd}>&-
  trap 'wineserver -k 2>/dev/null || true; kill "$xvfb_pid" 2>/dev/null || true; rm -rf "$scratch"' EXIT
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  export DISPLAY=":$display_number"
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
fi

log="$scratch/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@" 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
ran="$(sed -n 's/.*tests passed, [0-9]* tests\? failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
echo "Tests run under wine: ${ran:-0}"
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { echo "test-windows: no test ran under wine" >&2; exit 1; }
exit "$status"
