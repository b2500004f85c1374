#!/usr/bin/env bash
# Start-up benchmark: cold start to the login screen's first frame and resident memory, against a
# bare Qt Quick Material window in the same run. Alternates the two, N rounds (default 7), under
# a private desktop session, and prints medians.
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-7}"
cmake --build build --target bench_startup tarnwell >/dev/null
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
scripts/session.sh -- bash -c '
  for i in $(seq '"$rounds"'); do
    build/bin/bench_startup --bare 2>/dev/null
    build/bin/bench_startup 2>/dev/null
  done' | awk '
  { ms[$1] = ms[$1] " " $2; kb[$1] = kb[$1] " " $3 }
  function median(list,   n, a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  END {
    printf "%-10s %14s %14s\n", "", "first frame ms", "resident MiB"
    for (m in ms) printf "%-10s %14.1f %14.1f\n", m, median(ms[m]), median(kb[m]) / 1024
  }'
