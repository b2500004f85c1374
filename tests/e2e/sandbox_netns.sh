# Sourced by the end-to-end scripts. The program talks to the service host fixed at build time
# (localhost:8443), so the sandbox takes that port inside a network namespace of the script's own:
# nothing else on the machine is touched or can interfere. Re-runs the calling script inside the
# namespace, then starts the sandbox there with a fresh state in $work and a control token in
# $TARNWELL_SANDBOX_CONTROL. Expects $src, $build and a name for the work folder in $e2e_name.

if [ "${TARNWELL_IN_NETNS:-}" != 1 ]; then
  if ! unshare -n true 2>/dev/null; then
    echo "skipped: a private network namespace needs root (unshare -n)"
    exit 77
  fi
  exec env TARNWELL_IN_NETNS=1 unshare -n -- "$0" "$@"
fi
ip link set lo up

work="$(mktemp -d "/tmp/tarnwell-$e2e_name.XXXXXX")"
sandbox_pid=""
cleanup() {
  [ -n "$sandbox_pid" ] && kill "$sandbox_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cd "$src"
export TARNWELL_SANDBOX_CONTROL="$(head -c 18 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')"
"$build/bin/tarnwell-sandbox" --port 8443 --state "$work/state" --pricing-delay-ms 100 \
  --control-token "$TARNWELL_SANDBOX_CONTROL" >"$work/sandbox.log" 2>&1 &
sandbox_pid=$!
for _ in $(seq 100); do
  grep -q '^listening on' "$work/sandbox.log" && break
  sleep 0.1
done
grep -q '^listening on' "$work/sandbox.log" || { echo "sandbox did not start:"; cat "$work/sandbox.log"; exit 1; }

export QTWEBENGINE_DISABLE_SANDBOX=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
unset QT_QUICK_CONTROLS_STYLE
