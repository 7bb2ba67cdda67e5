#!/usr/bin/env bash
# Draws the same water scenes (aqframes: a calm picture, a click, a
# cross-fade, the specular light on moving and on calm water, the boat on
# calm and on rippled water) through the
# Linux OpenGL device (build/) and through Direct3D 8 on Windows (build-win/,
# wine's d3d8.dll on a private Xvfb display), and compares the frames pixel
# for pixel: at most 1 level of difference anywhere.
#   scripts/windows-compare-frames.sh [OUTPUT_FOLDER]
# The frames and a side-by-side picture of each pair (Linux, Windows, the
# difference) are kept in OUTPUT_FOLDER (default build-win/screenshots/frames).
# Needs both builds (scripts/test.sh and scripts/test.sh --windows); without
# the Linux one it skips (exit 77) unless it runs in CI.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
linux="${LM_LINUX_BUILD:-$here/build}/bin/aqframes"
windows="$here/build-win/bin/aqframes.exe"
out="${1:-$here/build-win/screenshots/frames}"
skip() {
  echo "windows-compare-frames: $1" >&2
  if [ "${CI:-}" = true ] || [ "${LM_REQUIRE_DISPLAY:-}" = 1 ]; then exit 1; fi
  exit 77
}
[ -f "$windows" ] || { echo "windows-compare-frames: $windows missing" >&2; exit 2; }
[ -x "$linux" ] || skip "$linux missing: build the Linux side first (scripts/test.sh)"
rm -rf "$out"
mkdir -p "$out/linux" "$out/windows"

SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 "$linux" "$out/linux"

. "$here/scripts/wine-prefix.sh"
lm_private_xvfb || skip "no Xvfb can be started for wine's Direct3D"
lm_wine_private_prefix
winout="$(winepath -w "$out/windows")"
wine "$windows" "$winout" >"$scratch/windows.txt" 2>&1 || true
cat "$scratch/windows.txt"
# wine's exit code is not trusted: every frame must have been written.
names=(calm.png click.png crossfade.png specular.png calm-specular.png boat-calm.png boat-rippled.png)
for n in "${names[@]}"; do
  [ -f "$out/linux/$n" ] || { echo "windows-compare-frames: the Linux side wrote no $n" >&2; exit 1; }
  [ -f "$out/windows/$n" ] || { echo "windows-compare-frames: the Windows side wrote no $n" >&2; exit 1; }
done
# Debian's Python: the frames are read and written through python3-gi.
/usr/bin/python3 "$here/scripts/compare-frames.py" --out "$out" "$out/linux" "$out/windows" "${names[@]}"
