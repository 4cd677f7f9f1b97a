#!/usr/bin/env bash
# `make bench`: the program beside a bare web-view baseline, in a private
# desktop session. Writes <build>/bench/results.json, prints a table and
# writes it into the README's bench section (bench/readme_table.py).
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
cmake --build "$build_dir" --target nb_bench_baseline nb_bench_first_paint
if cmake --build "$build_dir" --target help | grep -q nb_bench_http; then
  cmake --build "$build_dir" --target nb_bench_http
fi
# A network of its own: the game server's fixed port meets no other session's;
# and a /tmp of its own, for the X socket file (see soak.sh).
userns=()
[ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
unshare --mount "${userns[@]}" -- /bin/sh -c 'mount -t tmpfs -o mode=1777 nb-bench-tmp /tmp && exec "$@"' bench \
  env TMPDIR=/tmp "$repo/tests/support/desktop-session.sh" --private-net --keyring -- \
  /usr/bin/python3 "$repo/bench/measure.py" "$build_dir" "$build_dir/bench/results.json"
/usr/bin/python3 "$repo/bench/readme_table.py" "$build_dir/bench/results.json" "$repo/README.md"
