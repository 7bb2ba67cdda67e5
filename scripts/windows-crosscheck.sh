#!/usr/bin/env bash
# Compiles every source file of the subsystems above the platform layer with
# the Windows cross-compiler (syntax only, nothing linked) and counts the
# errors by file: how far the code is from building for Windows.
#   scripts/windows-crosscheck.sh [-v] [SUBSYSTEM...]
# -v prints each error.  Needs scripts/setup-windows.sh first.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
verbose=no
if [ "${1:-}" = -v ]; then verbose=yes; shift; fi
subsystems=("$@")
[ ${#subsystems[@]} -gt 0 ] || subsystems=(mpegaudio pack coms source player scene shell setup)
cxx=i686-w64-mingw32-g++-posix
command -v "$cxx" >/dev/null || { echo "windows-crosscheck: $cxx missing (scripts/setup-windows.sh)" >&2; exit 2; }

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
files=0 failing=0 errors=0
for s in "${subsystems[@]}"; do
  for f in "$here/$s"/*.cpp; do
    [ -e "$f" ] || continue
    files=$((files + 1))
    rel="${f#"$here"/}"
    log="$out/$(echo "$rel" | tr / _).log"
    "$cxx" -std=c++20 -msse2 -mfpmath=sse -fsyntax-only -I"$here" -I"$here/build-win/deps/prefix/include" \
      "$f" >"$log" 2>&1
    n="$(grep -c ': error: \|: fatal error: ' "$log")"
    if [ "$n" -gt 0 ]; then
      failing=$((failing + 1))
      errors=$((errors + n))
      echo "$n	$rel"
      [ "$verbose" = yes ] && grep ': error: \|: fatal error: ' "$log" | sed 's/^/    /'
    fi
  done
done
echo "errors: $errors in $failing of $files files"
