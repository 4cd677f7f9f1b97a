#!/usr/bin/env bash
# `make soak`: the program signed in to the local game server for
# NB_SOAK_MINUTES (default 60) while the server injects faults. Writes
# <build>/soak/report.json and soak.png and prints the goals.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
exec "$repo/tests/support/desktop-session.sh" --private-net --wm --keyring --a11y -- \
  /usr/bin/python3 "$repo/bench/soak.py" "$build_dir" "$build_dir/soak"
