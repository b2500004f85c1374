#!/bin/sh
# Time from the end of speech to the field highlight, over the corpus's cyber phrases, with the real
# program, recogniser and sandbox: the voice journey in benchmark mode (flite's rms voice through a
# PulseAudio pipe microphone). Run under the shared lock:  tw-locked bench/voice/latency.sh [build-dir]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
TARNWELL_VOICE_LATENCY="$root/bench/speech/phrases.tsv" exec "$root/tests/e2e/voice_e2e.sh" "$root" "$build"
