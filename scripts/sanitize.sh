#!/usr/bin/env bash
# Builds the `sanitize` preset (AddressSanitizer and UndefinedBehaviorSanitizer over the app library,
# host, plugins, sandbox and tests, in build-sanitize/) and runs the whole test suite in it, the same
# way ./test does. Any sanitizer report fails the run, also one from a program a test starts (the
# sandbox service, the tarnwell executable): every report goes to a file that is checked at the end.
#   scripts/sanitize.sh [ctest options]
# Not part of ./test: the sanitized build is a build of its own, and a cold one is slow.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(dirname "$here")"
cd "$root"

"$here/install.sh"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize

reports="$root/build-sanitize/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"

# A finding stops the process that made it; leaks are checked when a process exits normally.
# Leaks inside system libraries that outlive main() are listed in lsan.supp, nothing of ours.
# Options already in the environment come last and win (e.g. ASAN_OPTIONS=fast_unwind_on_malloc=0
# for deeper allocation stacks through system libraries).
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:check_initialization_order=1:detect_stack_use_after_return=1:strict_init_order=1:${ASAN_OPTIONS:+$ASAN_OPTIONS:}log_path=$reports/report"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}log_path=$reports/report"
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
# Nothing is excluded. The slip viewer's tests (tst_slip_viewer, tst_slip_loading) add
# new_delete_type_mismatch=0 (tests/CMakeLists.txt): the web engine's teardown trips that check
# inside its own library, before our code is involved. Its helper process is not instrumented.
export QTWEBENGINE_DISABLE_SANDBOX=1

# The GL driver is unloaded when a program closes its display, and what it still holds through
# its own globals would then read as leaked (from "<unknown module>"). Loaded from the start, it
# stays until the end. ASan wants its runtime first unless told otherwise.
gl_driver=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
preload=()
if [ -e "$gl_driver" ]; then
  preload=(env "LD_PRELOAD=$gl_driver" "ASAN_OPTIONS=verify_asan_link_order=0:$ASAN_OPTIONS")
fi

status=0
# One test at a time: the tests share the session's keyring.
"$here/session.sh" -- "${preload[@]}" ctest --test-dir build-sanitize --output-on-failure -j1 "$@" || status=$?

shopt -s nullglob
found=("$reports"/report.*)
if ((${#found[@]})); then
  for f in "${found[@]}"; do
    echo "=== sanitizer report: $f"
    cat "$f"
  done
  echo "sanitizers reported ${#found[@]} finding(s)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
