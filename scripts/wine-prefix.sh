# Sourced by the scripts that run the Windows programs under wine.

# lm_wine_environment: exports the environment every wine run gets, as
# scripts/wine.env defines it (no menu entries or file associations, no Mono
# or Gecko installers, no debugger, no debug chatter).
lm_wine_environment() {
  local line name value
  while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in '' | '#'*) continue ;; esac
    name="${line%%=*}"
    value="${line#*=}"
    case "$name" in
      *'?')
        name="${name%'?'}"
        [ -z "${!name+set}" ] || continue
        ;;
    esac
    export "$name=$value"
  done <"$(dirname "${BASH_SOURCE[0]}")/wine.env"
}

# lm_wine_private_prefix: a private wine prefix and HOME for this run (the
# user's own prefix and desktop are never touched), in a scratch folder
# ($scratch) removed on exit, with the environment above and no display
# (console programs only).  One wineserver for the whole run, and
# the prefix made before any test starts: wine's background services started
# by the first program would otherwise hold a caller's output pipe open until
# they time out.
lm_wine_private_prefix() {
  scratch="$(mktemp -d /tmp/lumenmere-wine-XXXXXX)"
  export WINEPREFIX="$scratch/prefix" HOME="$scratch/home"
  mkdir -p "$WINEPREFIX" "$HOME"
  lm_wine_environment
  # A display only where one was made for the run (lm_private_xvfb).
  unset WAYLAND_DISPLAY
  if [ -n "${LM_WINE_DISPLAY:-}" ]; then export DISPLAY="$LM_WINE_DISPLAY"; else unset DISPLAY; fi
  trap lm_wine_cleanup EXIT
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
}

# lm_wine_cleanup: ends the run's wineserver and display and removes the
# scratch folder.  The exit trap of lm_wine_private_prefix; a script that sets
# an exit trap of its own calls it from there.
lm_wine_cleanup() {
  wineserver -k 2>/dev/null || true
  [ -z "${lm_xvfb_pid:-}" ] || kill "$lm_xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}

# lm_private_xvfb: a private virtual X display for wine's Direct3D, which
# draws through OpenGL on X.  Called before lm_wine_private_prefix, which then
# gives the prefix that display and ends it with the run.  Fails when no Xvfb
# can be started.
lm_private_xvfb() {
  command -v Xvfb >/dev/null || return 1
  local number
  exec {lm_xvfb_fd}< <(Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null & echo "$!")
  read -r lm_xvfb_pid <&"$lm_xvfb_fd"
  if ! read -r -t 20 number <&"$lm_xvfb_fd"; then
    kill "$lm_xvfb_pid" 2>/dev/null || true
    lm_xvfb_pid=
    return 1
  fi
  export LM_WINE_DISPLAY=":$number" LIBGL_ALWAYS_SOFTWARE=1
}
