#!/usr/bin/env bash
# Quote form screen: the first frame with a generated 200-question form under a private desktop
# session (medians of cold and warm openings). Builds its target first, through the shared build lock.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-11}"
flock /tmp/tarnwell-build.lock cmake --build build -j2 --target bench_form_frame >/dev/null
export QT_QPA_PLATFORM=xcb QT_LOGGING_RULES='qt.qpa.*=false;tarnwell.*.debug=false'
scripts/session.sh -- build/bin/bench_form_frame "$runs" 2> >(grep -v "^dbus-daemon" >&2)
