#!/usr/bin/env bash
# `make run` on a machine without a display, with only what `make run`
# installs: it must get as far as the first screenshot of the bar (game
# server, Xvfb, session bus, keyring and program all up), then stop on SIGINT.
# Run by tests/fresh/run.sh in the fresh root, from the checkout.
set -euo pipefail
log=build/fresh-run-smoke.log
rm -f build/run/bar.png
# As a terminal starts a foreground job: SIGINT handled by default, even where
# this script was started with it ignored (perl-base is in every Debian).
setsid perl -e '$SIG{INT} = "DEFAULT"; exec @ARGV or die' make run >"$log" 2>&1 </dev/null &
run=$!
deadline=$((SECONDS + 300))
until grep -q "Screenshot of the bar" "$log"; do
  if ! kill -0 "$run" 2>/dev/null || [ $SECONDS -ge $deadline ]; then
    kill -KILL -- "-$run" 2>/dev/null || true
    echo "make run did not get to a screenshot of the bar:" >&2
    tail -n 30 "$log" >&2
    exit 1
  fi
  sleep 0.5
done
kill -INT -- "-$run"
stopped=0
for _ in $(seq 100); do
  kill -0 -- "-$run" 2>/dev/null || { stopped=1; break; }
  sleep 0.1
done
if [ "$stopped" != 1 ]; then
  kill -KILL -- "-$run" 2>/dev/null || true
  echo "make run was still running 10 s after SIGINT" >&2
  exit 1
fi
[ -s build/run/bar.png ] || { echo "make run wrote no screenshot" >&2; exit 1; }
echo "make run: the program came up headless and stopped on SIGINT"
