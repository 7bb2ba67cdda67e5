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
# Direct3D under wine draws through OpenGL on an X display.
lm_private_xvfb || echo "test-windows: no Xvfb: the Direct3D tests find no display" >&2
lm_wine_private_prefix

log="$scratch/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@" 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
ran="$(sed -n 's/.*tests passed, [0-9]* tests\? failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
echo "Tests run under wine: ${ran:-0}"
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { echo "test-windows: no test ran under wine" >&2; exit 1; }
exit "$status"
