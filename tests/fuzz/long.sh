#!/usr/bin/env bash
# Long fuzzing of a fuzz build: every target side by side under nice -n 19,
# each until its own process has used CPU_SECONDS of CPU (read from /proc, so
# a loaded machine stretches the wall-clock time, not the work done).
#   long.sh BUILD_DIR CPU_SECONDS   fuzz; working corpora in BUILD_DIR/work/
#                                   (seeded from the committed corpus), a
#                                   table of runs, coverage and crashes
#   long.sh BUILD_DIR --merge       add to each committed corpus the
#                                   working inputs that reach edges it
#                                   does not (-merge=1)
# A target that crashes is restarted (its input kept in
# BUILD_DIR/artifacts/<target>/) and its CPU time keeps adding up, so one
# fault does not end the run. NB_FUZZ_TARGETS limits it to those names.
set -uo pipefail
build=$(cd "$1" && pwd)
arg=${2:?usage: long.sh BUILD_DIR CPU_SECONDS|--merge}
here=$(cd "$(dirname "$0")" && pwd)
tick=$(getconf CLK_TCK)
# Sixteen sanitized fuzzers at once: a smaller free-memory quarantine than
# ASan's 256 MB keeps them within a shared machine's memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
# The archive extractor writes a tree for every input: on disk it waits on the
# file system more than it computes.
[ -d /dev/shm ] && export TMPDIR=/dev/shm

targets=()
for exe in "$build"/fuzz/fuzz_*; do
  name=${exe##*/fuzz_}
  if [ -n "${NB_FUZZ_TARGETS:-}" ] && [[ " $NB_FUZZ_TARGETS " != *" $name "* ]]; then continue; fi
  targets+=("$name")
done
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets in $build/fuzz" >&2; exit 2; }

# CPU seconds (user + system) a live process has used so far.
cpu_of() {
  local fields
  read -ra fields <"/proc/$1/stat" 2>/dev/null || { echo -1; return; }
  echo $(( (fields[13] + fields[14]) / tick ))
}

fuzz_one() {
  local name=$1 limit=$2
  local exe=$build/fuzz/fuzz_$name work=$build/work/$name artifacts=$build/artifacts/$name
  local log=$build/logs/long-$name.log result=$build/logs/long-$name.result
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  [ -n "$(ls -A "$work")" ] || cp "$here/corpus/$name"/* "$work"/
  : >"$log"
  local used=0 crashes=0 runs=0 segments=0
  while [ "$used" -lt "$limit" ]; do
    segments=$((segments + 1))
    nice -n 19 "$exe" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$work" >>"$log" 2>&1 &
    local pid=$! seen=0 now
    while kill -0 "$pid" 2>/dev/null; do
      now=$(cpu_of "$pid")
      [ "$now" -ge 0 ] && seen=$now
      if [ $((used + seen)) -ge "$limit" ]; then kill -INT "$pid"; break; fi
      sleep 5
    done
    wait "$pid"
    local status=$?
    used=$((used + seen))
    local n
    n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    runs=$((runs + ${n:-0}))
    # 72 is libFuzzer's exit status when interrupted.
    if [ "$status" -ne 72 ] && [ "$status" -ne 0 ]; then
      crashes=$((crashes + 1))
      echo "$name: stopped with status $status after ${used}s CPU; see $log" >&2
      [ "$crashes" -ge 20 ] && break
    fi
  done
  local cov
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
  printf '%-18s %12s %9s %8s %8ss %6s\n' "$name" "$runs" "${cov:-?}" "$crashes" "$used" \
    "$(ls "$work" | wc -l)" >"$result"
}

if [ "$arg" = --merge ]; then
  # The committed inputs stay as they are (fixtures, every input that ever
  # crashed a target, under names that say what they are); of the working
  # corpus only what reaches an edge they do not is added. Edges alone, not
  # libFuzzer's hit-count features, keep the added set a few hundred files.
  for name in "${targets[@]}"; do
    [ -d "$build/work/$name" ] || continue  # not fuzzed in this build
    committed=$here/corpus/$name
    "$build/fuzz/fuzz_$name" -merge=1 -use_counters=0 -timeout=25 -rss_limit_mb=2048 "$committed" "$build/work/$name" \
      >"$build/logs/merge-$name.log" 2>&1 || { echo "$name: merge failed" >&2; exit 1; }
    echo "$name: $(ls "$committed" | wc -l) inputs"
  done
  exit 0
fi

for name in "${targets[@]}"; do fuzz_one "$name" "$arg" & done
wait
printf '%-18s %12s %9s %8s %9s %6s\n' target runs coverage crashes cpu corpus
failed=0
for name in "${targets[@]}"; do
  cat "$build/logs/long-$name.result"
  read -r _ _ _ c _ <"$build/logs/long-$name.result"
  [ "$c" -eq 0 ] || failed=1
done
exit $failed
