#!/bin/sh
# Renders the broker phrases with flite (slt, rms, awb, kal) and espeak-ng at 16 kHz mono, then
# measures word errors with the stock and the form-biased model, the real-time factor, and the
# fields each heard phrase sets right in a new quote (phrases.tsv's third column).
# Run under the shared lock:  tw-locked bench/speech/run.sh [build-dir] [voice...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
voices=${*:-slt rms awb kal espeak}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build "$build" --target bench_speech >/dev/null
for voice in $voices; do
    mkdir -p "$work/$voice"
    n=0
    grep -v '^#' "$here/phrases.tsv" | cut -f2 | while IFS= read -r text; do
        if [ "$voice" = espeak ]; then
            espeak-ng -v en-us -w "$work/tmp.wav" "$text"
        else
            flite -voice "$voice" -t "$text" -o "$work/tmp.wav"
        fi
        # A little silence around the speech, as a microphone gives.
        sox "$work/tmp.wav" -r 16000 -c 1 -b 16 -e signed-integer "$work/$voice/$n.raw" pad 0.3 1.0
        n=$((n + 1))
    done
done
"$build/bin/bench_speech" "$here/phrases.tsv" "$work" "$root/sandbox/data" $voices
