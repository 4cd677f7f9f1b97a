#!/usr/bin/env bash
# `make test-sanitize`: runs the C++ unit tests and the end-to-end tests of the
# real program against the build in $1, made with ASan, LSan and UBSan.
# Further arguments go to ctest (say, -R to pick tests).
#
# Sanitizer reports go to files in <build>/sanitizer/, not to standard error:
# the tests read the program's standard error, and the end-to-end harness
# throws it away. Any report there fails the run, whatever the tests said.
# The options reach every process the tests start; only ours carry the
# sanitizer runtime and read them (WebKit's web and network processes, node,
# python and the desktop session's daemons are the system's own binaries and
# ignore them).
#
# Left out: the page's and the game server's own tests (no C++ in them), the
# .deb test (it checks packaging, and would package this build), and two
# cases that measure the build rather than check behaviour: the HTTP body's
# memory peak (the sanitizer's allocator keeps freed blocks in quarantine)
# and the update download's wall-clock time limits (the sanitized build runs
# several times slower). And the bar's status fit, a layout measurement the
# sanitizers do not change, read through the engine's remote inspector, whose
# HTTP server leaks the socket it accepted when the program exits.
set -euo pipefail
build_dir=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
reports="$build_dir/sanitizer"
rm -rf "$reports"
mkdir -p "$reports"
# Open to all, like /tmp: the Sway test runs the program as another account.
chmod 1777 "$reports"

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:log_path=$reports/asan:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
# Full stacks for leaks: the system libraries keep no frame pointers, and the
# suppressions name functions deep inside them.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
# Every heap block where LeakSanitizer sees and scans it: the web engine's
# allocator on the C library's malloc from the first instruction (its own
# heap is invisible to the scan), and GLib's slices as plain mallocs,
# cleared when freed.
export Malloc=1 G_SLICE=always-malloc G_DEBUG=gc-friendly

export GTEST_FILTER="-HttpServiceTest.LargeBodyStreamsWithoutBeingHeld:HttpGet.TimeLimits"

status=0
(cd "$build_dir" && ctest --output-on-failure --timeout 900 --label-exclude desktops -E '^(page_unit_tests|devserver_tests|package_deb|e2e_test_bar_status_fit)$' "${@:2}") || status=$?

shopt -s nullglob
# LeakSanitizer's own tracer sometimes crashes at exit on a loaded machine
# while it stops the process's threads ("Tracer caught signal 11 … has
# encountered a fatal error"): no finding, but the check did not happen.
# When every report is that, the failed tests run once more, and that run
# is judged.
checker_crashes_only() {
  local f
  found=("$reports"/*)
  [ ${#found[@]} -gt 0 ] || return 1
  for f in "${found[@]}"; do
    grep -q "LeakSanitizer has encountered a fatal error" "$f" || return 1
    ! grep -q "ERROR: \(AddressSanitizer\|LeakSanitizer: detected\)\|runtime error" "$f" || return 1
  done
}
if [ "$status" -ne 0 ] && checker_crashes_only; then
  echo "LeakSanitizer's tracer crashed; running the failed tests again:" >&2
  cat "${found[@]}" >&2
  rm -f "${found[@]}"
  status=0
  (cd "$build_dir" && ctest --output-on-failure --timeout 900 --rerun-failed) || status=$?
fi

found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "sanitizer reports:" >&2
  for f in "${found[@]}"; do
    echo "==== $(basename "$f")" >&2
    cat "$f" >&2
  done
  status=1
fi
exit $status
