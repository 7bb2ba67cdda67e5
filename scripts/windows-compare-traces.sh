#!/usr/bin/env bash
# Runs the same water-surface scripts through the Linux watersim (build/) and
# the Windows one (build-win/, under wine) and compares the traces byte for
# byte: several screen shapes and surface sizes, random and placed drops,
# drags, steps with several eyes, cross-fades both ways, a dump after each
# stage.
#   scripts/windows-compare-traces.sh
# Needs both builds (scripts/test.sh and scripts/test.sh --windows).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
linux="$here/build/bin/watersim"
windows="$here/build-win/bin/watersim.exe"
for p in "$linux" "$windows"; do
  [ -f "$p" ] || { echo "windows-compare-traces: $p missing" >&2; exit 2; }
done

. "$here/scripts/wine-prefix.sh"
lm_wine_private_prefix

# One script per screen shape and surface size: a long run with every
# command, dumped at each stage.
script() {
  local w=$1 h=$2 size=$3 flags=$4 seed=$5
  echo "build $w $h $size 0x00804020 $flags"
  echo "seed $seed"
  echo "drop $((w / 2)) $((h / 2)) 130"
  echo "drop 0 0 0"
  echo "drag 3 5 $((w - 7)) $((h - 9)) 12"
  echo "dump"
  for i in $(seq 1 40); do
    echo "step 0.0$((i % 9 + 1))"
    [ $((i % 7)) -eq 0 ] && echo "drop 0 0 0"
    [ $((i % 11)) -eq 0 ] && echo "step 0.05 $i.25 $((30 + i)) -$i.5"
  done
  echo "dump"
  echo "transition"
  for i in $(seq 1 30); do echo "step 0.04"; done
  echo "transition"
  echo "dump"
}
same=0 differ=0
for shape in "800 600 60 1 1" "1024 768 120 9 4242" "640 480 30 0 7" "1920 1080 240 1 99" "300 900 60 9 123"; do
  # shellcheck disable=SC2086
  script $shape >"$scratch/in.txt"
  lrc=0; "$linux" <"$scratch/in.txt" >"$scratch/linux.txt" 2>/dev/null || lrc=$?
  wrc=0; wine "$windows" <"$scratch/in.txt" >"$scratch/windows.txt" 2>/dev/null || wrc=$?
  if [ "$lrc" = 0 ] && [ "$wrc" = 0 ] && [ -s "$scratch/linux.txt" ] &&
     cmp -s "$scratch/linux.txt" "$scratch/windows.txt"; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "differs: $shape (exit $lrc on Linux, $wrc on Windows)"
    cmp "$scratch/linux.txt" "$scratch/windows.txt" | head -n 1 || true
  fi
done
echo "identical traces: $same, differing: $differ ($(wc -l <"$scratch/linux.txt") lines in the last)"
[ "$differ" -eq 0 ] && [ "$same" -gt 0 ]
