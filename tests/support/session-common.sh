# Sourced by the session scripts: a work folder, the processes started for
# the session (stopped newest first at exit, before the folder is removed)
# and a private D-Bus session bus.

# Makes $work, named after $1, and arms the clean-up.
session_begin() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1.XXXXXX")
  pids=()
  trap session_cleanup EXIT INT TERM
}

session_cleanup() {
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # Helpers of the command (WebKit's web process) may still be writing into
  # HOME for a moment after it ended; a leftover must not fail the command.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null || true; }
}

# A session bus on the socket $1, started through the command prefix that
# follows (if any); exports DBUS_SESSION_BUS_ADDRESS.
session_bus() {
  local socket=$1
  shift
  "$@" dbus-daemon --session --nofork --nopidfile --address="unix:path=$socket" --print-address=1 \
    >"$work/bus.addr" 2>"$work/bus.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/bus.addr" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.addr")
  export DBUS_SESSION_BUS_ADDRESS
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "dbus-daemon did not start" >&2; exit 1; }
}
