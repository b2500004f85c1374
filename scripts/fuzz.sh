#!/usr/bin/env bash
# Builds the fuzz preset (build-fuzz) and runs each fuzz target for the given CPU time, two at a
# time at the lowest priority, outside the build lock. A target's time is its process's CPU time,
# not wall time, so a busy machine does not shorten the run: it is interrupted once it has used
# its share. Generated corpora stay in build-fuzz/corpus/<name>/, crash inputs and logs in
# build-fuzz/findings/<name>/. Exits 1 when any target found anything.
#   scripts/fuzz.sh [cpu-seconds per target, default 600] [target...]
# FUZZ_JOBS sets how many targets run at once (2); FUZZ_SKIP_BUILD=1 runs the targets already built.
set -uo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
seconds="${1:-600}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(fuzz_json fuzz_quotes fuzz_forms fuzz_auth fuzz_push fuzz_voice)
parallel="${FUZZ_JOBS:-2}"

lock=()
command -v tw-locked >/dev/null && lock=(tw-locked)
if [ "${FUZZ_SKIP_BUILD:-0}" != 1 ]; then
  cmake --preset fuzz >/dev/null || exit 1
  "${lock[@]}" cmake --build --preset fuzz --target "${targets[@]}" || exit 1
fi

ticks="$(getconf CLK_TCK)"
cpu_ticks() { # utime + stime of one process, all its threads
  local stat
  stat="$(cat "/proc/$1/stat" 2>/dev/null)" || return 1
  stat="${stat##*) }" # the name may hold spaces; fields after it are plain
  awk '{ print $12 + $13 }' <<<"$stat"
}

run_target() {
  local target="$1" name="${1#fuzz_}"
  local corpus="build-fuzz/corpus/$name" findings="build-fuzz/findings/$name"
  mkdir -p "$corpus" "$findings"
  rm -f "$findings/run.log"
  local seeds=("tests/fuzz/corpus/$name")
  # Decoding and logging see every body the other targets see.
  [ "$name" = json ] && seeds=(tests/fuzz/corpus/*)
  # libFuzzer times an input by the wall clock: at nice 19 on a busy machine a quick input can
  # wait seconds for a core, so only a minute counts as a hang.
  nice -n 19 "build-fuzz/bin/$target" -artifact_prefix="$findings/" -print_final_stats=1 -timeout=60 \
    -report_slow_units=30 -rss_limit_mb=2048 "$corpus" "${seeds[@]}" >"$findings/run.log" 2>&1 &
  local pid=$! used=0 interrupted=0
  while kill -0 "$pid" 2>/dev/null; do
    used="$(cpu_ticks "$pid")" || break
    if [ "$used" -ge $((seconds * ticks)) ]; then
      kill -INT "$pid"
      interrupted=1
      break
    fi
    sleep 1
  done
  wait "$pid"
  local rc=$?
  local execs cov
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/run.log" | tail -n1)"
  cov="$(grep -o 'cov: [0-9]* ft: [0-9]*' "$findings/run.log" | tail -n1)"
  # A slow unit is the wall clock of a busy machine, not a fault: listed, not counted.
  local artifacts slow
  artifacts="$(find "$findings" -maxdepth 1 -type f ! -name run.log ! -name summary.txt ! -name 'slow-unit-*' | wc -l)"
  slow="$(find "$findings" -maxdepth 1 -type f -name 'slow-unit-*' | wc -l)"
  local verdict=clean
  # An interrupted run ends through libFuzzer's interrupt path, whatever code that exits with.
  if [ "$artifacts" -gt 0 ] || { [ "$interrupted" -eq 0 ] && [ "$rc" -ne 0 ]; }; then verdict=FINDING; fi
  printf '%-12s %s cpu-s=%d execs=%s %s slow-units=%d rc=%d\n' "$target" "$verdict" $((used / ticks)) \
    "${execs:-?}" "${cov:-cov: ?}" "$slow" "$rc" | tee "$findings/summary.txt"
  [ "$verdict" = clean ]
}

for target in "${targets[@]}"; do
  rm -f "build-fuzz/findings/${target#fuzz_}/summary.txt"
done
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$parallel" ]; do
    wait -n
  done
  run_target "$target" &
done
wait
status=0
for target in "${targets[@]}"; do
  grep -qs ' clean ' "build-fuzz/findings/${target#fuzz_}/summary.txt" || status=1
done
[ "$status" -eq 0 ] && echo "fuzz: no findings" || echo "fuzz: findings under build-fuzz/findings/"
exit "$status"
