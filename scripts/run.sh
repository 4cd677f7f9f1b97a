#!/usr/bin/env bash
# `make run`: starts the local game server and the program against it.
# Sign in with any e-mail address and the Companion Code shown on the game
# server's settings page. On a machine without a display both run under a
# virtual X server with a private session bus, and a screenshot of the bar is
# written now and then. Ctrl-C stops everything this script started.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
program="$build_dir/nebulark-companion"
server_url="http://127.0.0.1:47800"
run_dir="$build_dir/run"
mkdir -p "$run_dir"

pids=()
cleanup() {
  trap - INT TERM EXIT
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The local game server, unless one already answers at the development address.
if curl -fsS -o /dev/null "$server_url/" 2>/dev/null; then
  echo "Using the game server already running at $server_url"
else
  node "$repo/devserver/src/server.js" --port 47800 >"$run_dir/game-server.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q "Companion Code" "$run_dir/game-server.log" 2>/dev/null && break; sleep 0.1; done
  grep -q "Companion Code" "$run_dir/game-server.log" || { cat "$run_dir/game-server.log" >&2; exit 1; }
fi
code=$(curl -fsS "$server_url/settings" | sed -n 's/.*id="companion-code">\([^<]*\)<.*/\1/p')
echo "Game server: $server_url — Companion Code: $code (settings page: $server_url/settings)"

headless=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  headless=1
  exec {dfd}<> <(:)
  Xvfb -displayfd "$dfd" -screen 0 1280x800x24 -nolisten tcp >"$run_dir/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$dfd" display_no || { echo "Xvfb did not start" >&2; exit 1; }
  exec {dfd}>&-
  export DISPLAY=":$display_no"
  echo "No display: running under Xvfb on $DISPLAY"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$run_dir/bus" --print-address=1 >"$run_dir/bus.addr" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$run_dir/bus.addr" ] && break; sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run_dir/bus.addr")
fi

"$program" &
program_pid=$!
pids+=($program_pid)

if [ "$headless" = 1 ]; then
  shot="$run_dir/bar.png"
  sleep 5
  while kill -0 "$program_pid" 2>/dev/null; do
    wid=$(xdotool search --name '^Nebulark Companion$' 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ] && import -window "$wid" "$shot.tmp.png" 2>/dev/null; then
      mv "$shot.tmp.png" "$shot"
      [ -n "${announced:-}" ] || { echo "Screenshot of the bar: $shot (refreshed every 30 s)"; announced=1; }
    fi
    sleep 30 & wait $! || true
  done
fi
wait "$program_pid"
