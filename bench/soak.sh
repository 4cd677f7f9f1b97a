#!/usr/bin/env bash
# `make soak`: the program signed in to the local game server for
# NB_SOAK_MINUTES (default 150), a panel opened and closed every
# NB_SOAK_PANEL_EVERY seconds (default 20; 0 for none), under the server's
# fault schedule (NB_SOAK_FAULTS=0 for none). Each kind of run writes
# <build>/soak/<kind>/report.json and soak.png and prints the goals; then the
# README's soak section and docs/soak.png show the latest run of each kind.
# NB_SOAK_OUT writes the run elsewhere and leaves the README alone (trials).
#
# Runs of different kinds may go side by side: each has a network namespace
# (the game server's fixed port) and a mount namespace with a private /tmp
# of its own. The sandboxed web process reaches X through the socket file
# /tmp/.X11-unix/X<n>; Xvfb (-displayfd) picks the first display whose
# sockets it can bind, and the abstract one is per network namespace, so
# sessions in separate network namespaces sharing /tmp take the same number
# and replace each other's socket file.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)

export NB_SOAK_PANEL_EVERY=${NB_SOAK_PANEL_EVERY:-20} NB_SOAK_FAULTS=${NB_SOAK_FAULTS:-1}
if [ "$NB_SOAK_PANEL_EVERY" = 0 ]; then kind=idle; else kind="panels-${NB_SOAK_PANEL_EVERY}s"; fi
if [ "$NB_SOAK_FAULTS" = 0 ]; then kind+=-quiet; else kind+=-faults; fi
out=${NB_SOAK_OUT:-$build_dir/soak/$kind}
mkdir -p "$out" "$build_dir/soak"
out=$(cd "$out" && pwd)
case "$out/" in /tmp/*) echo "the soak's /tmp is its own: write its output elsewhere ($out)" >&2; exit 2 ;; esac

userns=()
[ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
NB_SESSION_PRIVATE_NET=1 TMPDIR=/tmp unshare --net --mount "${userns[@]}" -- /bin/sh -c \
  'mount -t tmpfs -o mode=1777 nb-soak-tmp /tmp && exec "$@"' soak \
  "$repo/tests/support/desktop-session.sh" --wm --keyring --a11y -- \
  /usr/bin/python3 "$repo/bench/soak.py" "$build_dir" "$out"

if [ -z "${NB_SOAK_OUT:-}" ]; then
  # Soaks side by side end at about the same time: one writer at a time.
  flock "$build_dir/soak/.readme.lock" \
    /usr/bin/python3 "$repo/bench/soak_readme.py" "$build_dir/soak" "$repo/README.md" "$repo/docs/soak.png"
fi
