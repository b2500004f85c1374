#!/usr/bin/env bash
# End to end, a quote filled by voice: the real recogniser hears synthesised speech through a
# PulseAudio pipe source of the test's own. The program talks
# to the service host fixed at build time (localhost:8443), so the sandbox takes that port inside a
# network namespace of this test's own: nothing else on the machine is touched or can interfere.
#   voice_e2e.sh SOURCE_DIR BUILD_DIR   (TARNWELL_SHOTS=DIR keeps screenshots there)
set -euo pipefail
src="$1" build="$2"

if [ "${TARNWELL_IN_NETNS:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "skipped: a private network namespace needs root (unshare -n)"
    exit 77
  fi
  exec env TARNWELL_IN_NETNS=1 unshare -n -- "$0" "$@"
fi
ip link set lo up

work="$(mktemp -d /tmp/tarnwell-voice.XXXXXX)"
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$src"
# The journey slows one extraction down through the sandbox's control API, to see the call in flight.
export TARNWELL_SANDBOX_CONTROL="$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
"$build/bin/tarnwell-sandbox" --port 8443 --state "$work/state" --pricing-delay-ms 100 \
  --control-token "$TARNWELL_SANDBOX_CONTROL" >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/sandbox.log" && break
  sleep 0.1
done
grep -q '^listening on' "$work/sandbox.log" || { echo "sandbox did not start:"; cat "$work/sandbox.log"; exit 1; }

export QTWEBENGINE_DISABLE_SANDBOX=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
unset QT_QUICK_CONTROLS_STYLE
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
