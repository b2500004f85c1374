#!/bin/sh
# Runs the given test program with a PulseAudio server of its own whose default input is a pipe:
# what the test writes into TARNWELL_TEST_MIC reaches the program as microphone audio.
set -eu
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse" HOME="$runtime"
export PULSE_SERVER="unix:$runtime/pulse/native" TARNWELL_TEST_MIC="$runtime/mic"
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
    --load="module-native-protocol-unix socket=$runtime/pulse/native auth-anonymous=1" \
    --load="module-null-sink sink_name=silent" \
    --load="module-pipe-source source_name=test_mic file=$TARNWELL_TEST_MIC format=s16le rate=16000 channels=1" \
    --load="module-always-sink" >"$runtime/pulse.log" 2>&1 &
pulse=$!
cleanup() { kill "$pulse" 2>/dev/null || true; wait "$pulse" 2>/dev/null || true; rm -rf "$runtime"; }
trap cleanup EXIT
for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl set-default-source test_mic
status=0
"$@" || status=$?
[ "$status" -eq 0 ] || cat "$runtime/pulse.log" >&2
exit "$status"
