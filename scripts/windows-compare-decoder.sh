#!/usr/bin/env bash
# Decodes every conformance stream with the Linux mp3decode (build/) and the
# Windows one (build-win/, under wine), with each build of the inner loops
# and several output variants, and compares the PCM byte for byte.
#   scripts/windows-compare-decoder.sh
# Needs both builds (scripts/test.sh and scripts/test.sh --windows).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
linux="$here/build/bin/mp3decode"
windows="$here/build-win/bin/mp3decode.exe"
for p in "$linux" "$windows"; do
  [ -x "$p" ] || [ -f "$p" ] || { echo "windows-compare-decoder: $p missing" >&2; exit 2; }
done

. "$here/scripts/wine-prefix.sh"
lm_wine_private_prefix

streams=("$here"/tests/data/mpegaudio/*.bit)
[ -d "$here/../shared/testdata/mpeg" ] && streams+=("$here"/../shared/testdata/mpeg/*.bit)
variants=("" "--reduction 1" "--reduction 2" "--conversion 3" "--8bit" "--full-band")
same=0 differ=0 refused=0
for simd in scalar sse2 avx2; do
  for f in "${streams[@]}"; do
    for v in "${variants[@]}"; do
      # shellcheck disable=SC2086
      lrc=0; "$linux" --simd "$simd" $v "$f" "$scratch/linux.pcm" 2>/dev/null || lrc=$?
      # shellcheck disable=SC2086
      wrc=0; wine "$windows" --simd "$simd" $v "Z:$f" "Z:$scratch/windows.pcm" 2>/dev/null || wrc=$?
      if [ ! -f "$scratch/linux.pcm" ] && [ ! -f "$scratch/windows.pcm" ] && [ "$lrc" = "$wrc" ]; then
        refused=$((refused + 1))
      elif [ "$lrc" = "$wrc" ] && [ -f "$scratch/linux.pcm" ] && [ -f "$scratch/windows.pcm" ] &&
           cmp -s "$scratch/linux.pcm" "$scratch/windows.pcm"; then
        same=$((same + 1))
      else
        differ=$((differ + 1))
        echo "differs: --simd $simd $v $(basename "$f") (exit $lrc on Linux, $wrc on Windows)"
      fi
      rm -f "$scratch/linux.pcm" "$scratch/windows.pcm"
    done
  done
done
# Standard output too: PCM, not text.
for f in "${streams[@]}"; do
  lrc=0; "$linux" "$f" - >"$scratch/linux.pcm" 2>/dev/null || lrc=$?
  wrc=0; wine "$windows" "Z:$f" - >"$scratch/windows.pcm" 2>/dev/null || wrc=$?
  if [ "$lrc" = "$wrc" ] && cmp -s "$scratch/linux.pcm" "$scratch/windows.pcm"; then
    if [ -s "$scratch/linux.pcm" ]; then same=$((same + 1)); else refused=$((refused + 1)); fi
  else
    differ=$((differ + 1))
    echo "differs: to standard output, $(basename "$f") (exit $lrc on Linux, $wrc on Windows)"
  fi
  rm -f "$scratch/linux.pcm" "$scratch/windows.pcm"
done
echo "identical: $same, differing: $differ, refused by both: $refused"
[ "$differ" -eq 0 ] && [ "$same" -gt 0 ]
