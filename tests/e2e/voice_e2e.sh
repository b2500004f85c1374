#!/usr/bin/env bash
# End to end, a quote filled by voice: the real program and recogniser hear synthesised speech
# through a PulseAudio pipe source of the test's own; the sandbox runs in a network namespace.
#   voice_e2e.sh SOURCE_DIR BUILD_DIR   (TARNWELL_SHOTS=DIR keeps screenshots there)
set -euo pipefail
src="$1" build="$2" e2e_name=voice
# The journey slows one extraction down through the sandbox's control API, to see the call in flight.
source "$(dirname "$0")/sandbox_netns.sh"

# A fresh desktop session inside the namespace: its own display, bus, keyring and accessibility bus.
scripts/session.sh -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  sleep 0.5
  status=0
  "$3/tests/plugins/speech_pulse_test.sh" bash -c "
    \"$1/bin/tarnwell\" >\"$2/app.log\" 2>&1 &
    app=\$!
    status=0
    /usr/bin/python3 \"$3/tests/e2e/voice_journey.py\" demo@tarnwell.test Broker2026! \"$2/state/quotes.json\" || status=\$?
    [ \$status = 0 ] || import -window root \"$2/failure.png\" 2>/dev/null || true
    kill \$app 2>/dev/null || true
    wait \$app 2>/dev/null || true
    exit \$status
  " || status=$?
  if [ "$status" != 0 ]; then
    cp "$2/failure.png" "$1/voice_e2e_failure.png" 2>/dev/null || true
    echo "--- app log"; grep -v "^\[FORM\]" "$2/app.log" | tail -n 60
  fi
  exit "$status"
' _ "$build" "$work" "$src"
