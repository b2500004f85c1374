#!/usr/bin/env bash
# End-to-end smoke test of the built program as a screen-reader user meets it, against a sandbox in
# a network namespace of its own.
#   smoke_a11y.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
src="$1" build="$2" e2e_name=smoke
source "$(dirname "$0")/sandbox_netns.sh"

# A fresh desktop session inside the namespace: its own display, bus, keyring and accessibility bus.
scripts/session.sh -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 0.5
  "$1/bin/tarnwell" >"$2/app.log" 2>&1 &
  app=$!
  status=0
  /usr/bin/python3 "$3/tests/e2e/a11y_journey.py" demo@tarnwell.test "Broker2026!" "$2/state/quotes.json" || status=$?
  if [ "$status" != 0 ]; then
    import -window root "$2/failure.png" 2>/dev/null && cp "$2/failure.png" "$1/smoke_a11y_failure.png" || true
    echo "--- app log"; tail -n 40 "$2/app.log"
  fi
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  exit "$status"
' _ "$build" "$work" "$src"
