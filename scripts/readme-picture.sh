#!/usr/bin/env bash
# Draws the picture at the top of the README (docs/water.png) with aqrender,
# from the project's own artwork: the icon over two backgrounds, the first
# standing in for the desktop, the second revealed by a click.
#   scripts/readme-picture.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

rsvg-convert -w 300 -h 300 "$here/desktop/lumenmere.svg" -o "$work/icon.png"
convert -size 640x400 gradient:'#0b2f5c-#4fb3e8' "$work/icon.png" -gravity center -composite \
  -type TrueColor BMP3:"$work/desktop.bmp"
convert -size 640x400 gradient:'#f6c27a-#8a2d3b' \( "$work/icon.png" -modulate 100,60,40 \) \
  -gravity center -composite -type TrueColor BMP3:"$work/evening.bmp"

SDL_VIDEODRIVER=offscreen LIBGL_ALWAYS_SOFTWARE=1 "$build/bin/aqrender" --size 640x400 --frames 76 --every 75 \
  --flags 7 --seed 3 --desktop "$work/desktop.bmp" --click 430,220@5 --click 200,120@40 --drag 40,340,330,310@20 \
  --out "$work/frame%03d.png" "$work/evening.bmp" >/dev/null
mkdir -p "$here/docs"
convert "$work/frame075.png" -resize 480x300 -strip -define png:compression-level=9 "$here/docs/water.png"
echo "readme-picture: wrote docs/water.png ($(stat -c %s "$here/docs/water.png") bytes)"
