#!/usr/bin/env bash
# Runs the fuzz targets of a fuzz build (make fuzz / make fuzz-regress).
#   run.sh BUILD_DIR            each target for NB_FUZZ_SECONDS (default 120),
#                               one after another, growing a working corpus
#                               in BUILD_DIR/corpus; then a table of runs,
#                               coverage and crashes
#   run.sh BUILD_DIR --regress  each target once over every committed input
# NB_FUZZ_TARGETS (names, space-separated) limits either mode to those.
# Inputs that crash are kept in BUILD_DIR/artifacts/<target>/. The exit
# status is 1 when any target crashed.
set -uo pipefail
build=$(cd "$1" && pwd)
mode=${2:-run}
here=$(cd "$(dirname "$0")" && pwd)
seconds=${NB_FUZZ_SECONDS:-120}
targets=()
for exe in "$build"/fuzz/fuzz_*; do
  name=$(basename "$exe")
  if [ -n "${NB_FUZZ_TARGETS:-}" ] && [[ " $NB_FUZZ_TARGETS " != *" ${name#fuzz_} "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 2; }

failed=0
rows=()
for exe in "${targets[@]}"; do
  name=${exe#fuzz_}
  seeds=$here/corpus/$name
  artifacts=$build/artifacts/$name
  log=$build/logs/$name.log
  mkdir -p "$artifacts" "$(dirname "$log")"
  if [ "$mode" = --regress ]; then
    inputs=("$seeds"/*)
    [ -e "${inputs[0]}" ] || { echo "$name: no committed corpus" >&2; failed=1; continue; }
    start=$(date +%s)
    "$build/fuzz/$exe" -timeout=25 -rss_limit_mb=4096 -artifact_prefix="$artifacts/" "${inputs[@]}" >"$log" 2>&1
    status=$?
    result=ok
    [ $status -eq 0 ] || { result=FAILED; failed=1; }
    rows+=("$(printf '%-18s %8s %10s  %s' "$name" "${#inputs[@]}" "$(( $(date +%s) - start ))s" "$result")")
  else
    work=$build/corpus/$name
    mkdir -p "$work"
    echo "fuzzing $name for ${seconds}s" >&2
    nice -n 10 "$build/fuzz/$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    crashes=0
    if [ $status -ne 0 ]; then
      crashes=1
      failed=1
      echo "$name: crashed (status $status); see $log" >&2
    fi
    rows+=("$(printf '%-18s %12s %9s %8s' "$name" "${runs:-?}" "${cov:-?}" "$crashes")")
  fi
done

echo
if [ "$mode" = --regress ]; then
  printf '%-18s %8s %10s  %s\n' target inputs time result
else
  printf '%-18s %12s %9s %8s\n' target runs coverage crashes
fi
printf '%s\n' "${rows[@]}"
exit $failed
