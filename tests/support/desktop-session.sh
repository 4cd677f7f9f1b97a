#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own Xvfb display, its
# own D-Bus session bus, and on request a window manager, an unlocked
# gnome-keyring and the accessibility bus. Nothing is shared with the caller's
# session, so several sessions can run side by side.
#
#   desktop-session.sh [--wm] [--keyring] [--a11y] [--home] [--private-net] -- command args...
#
# --home gives the command a fresh HOME and XDG folders (removed afterwards).
# --private-net runs the session in a network namespace of its own with just a
# loopback interface, so servers on fixed loopback ports (the development
# build's game server) never meet those of another session or of `make run`,
# and in a mount namespace with X socket files of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"

session_private_net "$@"
[ "${1:-}" = "--private-net" ] && shift

want_wm=0 want_keyring=0 want_a11y=0 want_home=0
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) want_wm=1 ;;
    --keyring) want_keyring=1; want_home=1 ;;
    --a11y) want_a11y=1 ;;
    --home) want_home=1 ;;
    --) shift; break ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "no command given" >&2; exit 2; }

session_begin nb-session

session_xvfb 1280x800

if [ "$want_home" = 1 ]; then session_home; fi
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"

# The session's own components are the ones asked for here (tests bring
# their fakes): no notification server installed on the machine is started.
session_bus_blocking org.freedesktop.Notifications
session_bus "$work/bus"

if [ "$want_wm" = 1 ]; then
  openbox --sm-disable >"$work/wm.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.05; done
fi

if [ "$want_keyring" = 1 ]; then
  eval "$(echo -n test-password | gnome-keyring-daemon --daemonize --unlock --components=secrets 2>/dev/null | sed 's/^/export /')"
fi

if [ "$want_a11y" = 1 ]; then
  export NO_AT_BRIDGE=0 GTK_A11Y=atspi
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
  pids+=($!)
  sleep 0.5
fi

set +e
"$@"
status=$?
set -e
exit $status
