#!/usr/bin/env bash
# Runs a command inside a private desktop session: an Xvfb display (unless --use-display and one
# is set), a private D-Bus session bus and an unlocked throwaway gnome-keyring. Nothing leaks out
# of it; everything stops with the command.
#   session.sh [--home DIR] [--use-display] -- command args...
set -euo pipefail

home=""
use_display=0
while [ $# -gt 0 ]; do
  case "$1" in
    --home) home="$2"; shift 2 ;;
    --use-display) use_display=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done

work="$(mktemp -d /tmp/tarnwell-session.XXXXXX)"
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME="${home:-$work/home}"
export XDG_RUNTIME_DIR="$work/run"
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
chmod 700 "$XDG_RUNTIME_DIR"

if [ "$use_display" = 1 ] && [ -n "${DISPLAY:-}" ]; then
  :
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")"
fi

# The keyring's password only has to be non-empty; the keyring lives and dies with this session.
export TARNWELL_KEYRING_PW="${TARNWELL_KEYRING_PW:-session-$$-$RANDOM}"
dbus-run-session -- bash -c '
  printf "%s" "$TARNWELL_KEYRING_PW" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  unset TARNWELL_KEYRING_PW
  exec "$@"
' _ "$@"
