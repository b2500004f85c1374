#!/usr/bin/env bash
# Screenshots under Xvfb: login, dashboard, quote list, quote detail (table and cards), the slip
# viewer in English and Spanish, settings and the sign-out dialog on a light desktop, the login
# screen on a dark one. The build points at localhost:8443, so the sandbox takes that
# port: stop ./run first. Output: screenshots/*.png (not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-screenshots}"
mkdir -p "$out"
export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb OUT="$out"
state="$(mktemp -d)"
build/bin/tarnwell-sandbox --port 8443 --state "$state" >/dev/null 2>&1 &
sandbox=$!
trap 'kill $sandbox 2>/dev/null || true; rm -rf "$state"' EXIT
sleep 1

scripts/session.sh -- bash -c '
  shoot() { import -window root "$OUT/$1.png"; }
  click() { xdotool mousemove "$1" "$2" click 1; sleep 0.3; }
  # Light desktop: login, then sign in and open settings.
  build/bin/tarnwell & app=$!
  sleep 4; shoot login-light
  click 600 372; xdotool type --delay 20 "demo@tarnwell.test"
  click 600 444; xdotool type --delay 20 "Broker2026!"; xdotool key Return
  sleep 3; shoot dashboard-light
  click 600 770; sleep 2; shoot quotes-light
  click 600 100; xdotool type --delay 20 "Q-000006"; sleep 1
  click 600 235; sleep 3; shoot quote-detail-table-light
  win=$(xdotool search --onlyvisible --name Tarnwell | head -1)
  xdotool windowsize "$win" 560 800; sleep 2; shoot quote-detail-cards-light
  xdotool windowsize "$win" 1200 800; sleep 2
  click 312 412; sleep 6; shoot slip-en-light
  click 1124 28; sleep 5; shoot slip-es-light
  xdotool key Escape; sleep 1; xdotool key Escape; sleep 1
  click 1000 770; sleep 1; shoot settings-light
  click 600 680; sleep 1; shoot signout-dialog-light
  kill $app; wait $app 2>/dev/null || true
  # Dark desktop: the GTK platform theme reports a dark appearance.
  GTK_THEME=Adwaita:dark QT_QPA_PLATFORMTHEME=gtk3 build/bin/tarnwell & app=$!
  sleep 4; shoot login-dark
  kill $app; wait $app 2>/dev/null || true
'
echo "screenshots in $out"
