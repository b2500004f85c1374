#!/usr/bin/env bash
# Quote benchmarks: the list over 10,000 quotes (medians of 5 repetitions) and the detail
# screen's pricing first frame under a private desktop session. Builds its two targets first,
# through the shared build lock.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-21}"
flock /tmp/tarnwell-build.lock cmake --build build -j2 --target bench_quote_list bench_detail_frame >/dev/null
echo "== quote list (10,000 quotes, 3 products)"
build/bin/bench_quote_list --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>&1 |
  grep -E '^(quotes held|resident across)|_median' | sed 's/_median//'
echo "== quote detail pricing, 12 underwriters"
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='qt.qpa.*=false'
scripts/session.sh -- build/bin/bench_detail_frame "$runs" 2> >(grep -v "^dbus-daemon" >&2)
