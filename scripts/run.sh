#!/usr/bin/env bash
# `make run`: starts the local game server and the program against it.
# Sign in with any e-mail address and the Companion Code shown on the game
# server's settings page. On a machine without a display both run under a
# virtual X server with a private session bus and a keyring of their own
# (build/run/keyring, unlocked, kept across runs), and a screenshot of the bar
# is written now and then. Ctrl-C stops everything this script started.
set -euo pipefail
build_dir=$(cd "${1:-build}" && pwd)
repo=$(cd "$(dirname "$0")/.." && pwd)
program="$build_dir/nebulark-companion"
server_url="http://127.0.0.1:47800"
run_dir="$build_dir/run"
mkdir -p "$run_dir"

pids=()
sleeper=
cleanup() {
  trap - INT TERM EXIT
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  [ -z "$sleeper" ] || kill "$sleeper" 2>/dev/null || true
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
# Headless, the desktop's own bus and keyring (if any) would ask for a
# password on a screen no one sees: the session gets its own of both.
if [ "$headless" = 1 ] || [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  rm -f "$run_dir/bus" "$run_dir/bus.addr"
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$run_dir/bus" --print-address=1 >"$run_dir/bus.addr" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$run_dir/bus.addr" ] && break; sleep 0.05; done
  export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$run_dir/bus.addr")
fi
if [ "$headless" = 1 ]; then
  keyring="$run_dir/keyring"
  mkdir -p -m 0700 "$keyring" "$keyring/control"
  # The password only opens this folder's keyring, made on the first run.
  [ -s "$keyring/password" ] || (umask 077; head -c 24 /dev/urandom | base64 >"$keyring/password")
  XDG_DATA_HOME="$keyring" gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$keyring/control" <"$keyring/password" >"$run_dir/keyring.log" 2>&1 &
  pids+=($!)
  keyring_up() {
    gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
  }
  for _ in $(seq 100); do keyring_up && break; sleep 0.05; done
  keyring_up || { echo "gnome-keyring did not start" >&2; cat "$run_dir/keyring.log" >&2; exit 1; }
fi

"$program" &
program_pid=$!
pids+=($program_pid)

if [ "$headless" = 1 ]; then
  shot="$run_dir/bar.png"
  # Waits in the background, so that Ctrl-C is handled at once.
  pause() { sleep "$1" & sleeper=$!; wait "$sleeper" || true; }
  pause 5
  while kill -0 "$program_pid" 2>/dev/null; do
    wid=$(xdotool search --name '^Nebulark Companion$' 2>/dev/null | head -n1 || true)
    if [ -n "$wid" ] && import -window "$wid" "$shot.tmp.png" 2>/dev/null; then
      mv "$shot.tmp.png" "$shot"
      [ -n "${announced:-}" ] || { echo "Screenshot of the bar: $shot (refreshed every 30 s)"; announced=1; }
    fi
    pause 30
  done
fi
wait "$program_pid"
