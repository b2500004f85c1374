#!/usr/bin/env bash
# Screenshots of the quote form under Xvfb (every field with demo answers in light and dark, the
# sanctions panel, the industry list, the limit selector in error with the validation bar, the date
# picker, the discard question, the offer of answers left behind), from a built tree.
# Output: screenshots/form/*.png (not committed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/screenshots/form}")"
mkdir -p "$out"
cd "$out"
"$root/scripts/session.sh" -- env QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Material \
  QT_LOGGING_RULES="tarnwell.*.debug=false" \
  "$root/build/bin/tst_ui" -input "$root/tests/features/forms/shots/form_shots.qml"
echo "screenshots in $out"
