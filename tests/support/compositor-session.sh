#!/usr/bin/env bash
# Runs a command beside a headless Wayland compositor: Sway (wlroots:
# layer-shell and XWayland) or Weston (XWayland, no layer-shell), each with its
# own runtime folder, HOME and D-Bus session bus. KWin runs as part of the
# whole KDE desktop in real-desktop-session.sh.
#
#   compositor-session.sh --sway|--weston -- command args...
#
# The command sees WAYLAND_DISPLAY, DISPLAY (the compositor's XWayland),
# XDG_RUNTIME_DIR, HOME and the XDG folders, DBUS_SESSION_BUS_ADDRESS, and
# NB_SESSION_WORK (a folder it may use). Sway refuses to run as root: as root
# the compositor, the bus and the programs the command starts through
# NB_SESSION_RUN (a command prefix) run as the unprivileged account
# nb-wayland-test, made here when missing; the command itself stays root so
# it can read and drive everything. Sway's IPC socket is in SWAYSOCK.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/session-common.sh"

kind=${1:-}
case "$kind" in --sway|--weston) shift ;; *) echo "usage: $0 --sway|--weston -- command" >&2; exit 2 ;; esac
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "no command given" >&2; exit 2; }

account=nb-wayland-test
session_begin nb-compositor
chmod 0755 "$work"

as_user=()
if [ "$kind" = --sway ] && [ "$(id -u)" -eq 0 ]; then
  if ! id -u "$account" >/dev/null 2>&1; then
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
  fi
  # setpriv execs the command itself, so signals reach it directly.
  as_user=(setpriv --reuid="$account" --regid="$account" --init-groups --)
fi

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
if [ ${#as_user[@]} -gt 0 ]; then
  chown -R "$account:" "$HOME" "$XDG_RUNTIME_DIR"
  chown "$account:" "$work"
fi
unset WAYLAND_DISPLAY DISPLAY SWAYSOCK GDK_BACKEND
user_env=(env HOME="$HOME" XDG_CONFIG_HOME="$XDG_CONFIG_HOME" XDG_CACHE_HOME="$XDG_CACHE_HOME"
          XDG_DATA_HOME="$XDG_DATA_HOME" XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR")

session_bus "$XDG_RUNTIME_DIR/bus" "${as_user[@]}" "${user_env[@]}"

if [ "$kind" = --sway ]; then
  # Sway tells its own children the session's variables; one of them writes
  # them down for us.
  cat >"$work/sway.conf" <<CONF
xwayland enable
output * resolution 1280x720
default_border none
exec env >$work/sway.env
CONF
  chmod 0644 "$work/sway.conf"
  "${as_user[@]}" "${user_env[@]}" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway -c "$work/sway.conf" >"$work/compositor.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q '^SWAYSOCK=' "$work/sway.env" 2>/dev/null && break; sleep 0.05; done
  grep -q '^SWAYSOCK=' "$work/sway.env" 2>/dev/null || { echo "sway did not start" >&2; cat "$work/compositor.log" >&2; exit 1; }
  export WAYLAND_DISPLAY=$(sed -n 's/^WAYLAND_DISPLAY=//p' "$work/sway.env")
  export DISPLAY=$(sed -n 's/^DISPLAY=//p' "$work/sway.env")
  export SWAYSOCK=$(sed -n 's/^SWAYSOCK=//p' "$work/sway.env")
else
  socket=nb-weston
  # --debug lets weston-screenshooter take pictures of the output.
  weston --backend=headless-backend.so --use-pixman --width=1280 --height=720 --xwayland \
    --socket="$socket" --idle-time=0 --debug >"$work/compositor.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do grep -q 'xserver listening on display' "$work/compositor.log" && break; sleep 0.05; done
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/compositor.log" | head -n1)
  [ -n "$display" ] || { echo "weston did not start" >&2; cat "$work/compositor.log" >&2; exit 1; }
  export WAYLAND_DISPLAY=$socket DISPLAY=$display
fi

export NB_SESSION_WORK="$work"
export NB_SESSION_RUN="${as_user[*]:-}"
set +e
"$@"
status=$?
set -e
[ $status -eq 0 ] || { echo "--- compositor log" >&2; tail -n 30 "$work/compositor.log" >&2; }
exit $status
