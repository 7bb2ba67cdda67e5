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
# The cases that run in a wine prefix of their own (the end-to-end drivers,
# tests/harness/wine.py) start from a copy of this one, made once: a
# prefix's registry is whole on disk only after its wineserver has ended.
wineserver -k 2>/dev/null || true
wineserver -w
cp -a "$WINEPREFIX" "$scratch/template"
export LM_WINE_TEMPLATE_PREFIX="$scratch/template"
wineserver -p
wine cmd /c exit >/dev/null 2>&1 || true

# Wine has no null audio driver: the sound tests play into a private
# PulseAudio server with one silent sink and record its monitor.  Its runtime
# folder, socket and state live in the scratch folder; it stops with the run.
pulse_dir="$scratch/pulse"
mkdir -p "$pulse_dir"
HOME="$scratch/home" XDG_RUNTIME_DIR="$pulse_dir" PULSE_RUNTIME_PATH="$pulse_dir" PULSE_STATE_PATH="$pulse_dir" \
  pulseaudio --daemonize=no --exit-idle-time=-1 -n --use-pid-file=no --disable-shm=yes --log-target=stderr \
  --load="module-null-sink sink_name=lm_null rate=44100 channels=2" \
  --load="module-native-protocol-unix socket=$pulse_dir/native auth-anonymous=1" >"$pulse_dir/server.log" 2>&1 &
pulse_pid=$!
trap 'kill "$pulse_pid" 2>/dev/null || true; lm_wine_cleanup' EXIT
export PULSE_SERVER="unix:$pulse_dir/native" LM_SOUND_MONITOR=lm_null.monitor
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null 2>&1 || { echo "test-windows: the sound server did not start:" >&2; cat "$pulse_dir/server.log" >&2; exit 1; }

log="$scratch/ctest.log"
set +e
ctest --test-dir "$build" --output-on-failure --timeout 300 -j"$(nproc)" "$@" 2>&1 | tee "$log"
status="${PIPESTATUS[0]}"
set -e
ran="$(sed -n 's/.*tests passed, [0-9]* tests\? failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)"
echo "Tests run under wine: ${ran:-0}"
[ -n "$ran" ] && [ "$ran" -gt 0 ] || { echo "test-windows: no test ran under wine" >&2; exit 1; }
exit "$status"
