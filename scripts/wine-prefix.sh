# Sourced by the scripts that run the Windows programs under wine.
# lm_wine_private_prefix: a private wine prefix and HOME for this run (the
# user's own prefix and desktop are never touched), in a scratch folder
# ($scratch) removed on exit; no menu entries or file associations, no Mono
# or Gecko installers (they make creating the prefix slow), no debug chatter,
# no display (console programs only).  One wineserver for the whole run, and
# the prefix made before any test starts: wine's background services started
# by the first program would otherwise hold a caller's output pipe open until
# they time out.
lm_wine_private_prefix() {
  scratch="$(mktemp -d /tmp/lumenmere-wine-XXXXXX)"
  export WINEPREFIX="$scratch/prefix" HOME="$scratch/home"
  mkdir -p "$WINEPREFIX" "$HOME"
  export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
  export WINEDEBUG="${WINEDEBUG:--all}"
  unset DISPLAY WAYLAND_DISPLAY
  trap 'wineserver -k 2>/dev/null || true; rm -rf "$scratch"' EXIT
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
}
