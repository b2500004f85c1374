#!/bin/sh
# Time from the end of speech to the field highlight, over the corpus's cyber phrases, with the real
# program, recogniser and sandbox: the voice journey in benchmark mode, a flite voice through a
# PulseAudio pipe microphone, one run per voice (rms unless named).
# Run under the shared lock:  tw-locked bench/voice/latency.sh [build-dir] [voice...]
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
for voice in ${*:-rms}; do
    echo "voice $voice"
    TARNWELL_VOICE=$voice TARNWELL_VOICE_LATENCY="$root/bench/speech/phrases.tsv" \
        "$root/tests/e2e/voice_e2e.sh" "$root" "$build"
done
