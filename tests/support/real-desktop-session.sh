#!/usr/bin/env bash
# Runs a command inside a real desktop, started headless from the desktop's own
# components, with its own HOME, runtime folder and D-Bus session bus:
#
#   --xfce   Xvfb with xfwm4, xfce4-panel holding only its systray plugin (in
#            4.18 the XEmbed tray manager and also the StatusNotifierItem host,
#            owning org.kde.StatusNotifierWatcher) and xfce4-notifyd.
#   --gnome  GNOME Shell headless on Wayland with XWayland: no tray of any
#            kind, no layer-shell; a private system bus stands in for the
#            machine's (the shell looks for logind there).
#   --kde    KDE Plasma 5.27 on Wayland: kwin_wayland on a virtual output with
#            XWayland (layer-shell version 3, ScreenShot2 and fake input open
#            to tests), kded5 with its second phase loaded (that is where the
#            StatusNotifierWatcher lives) and plasmashell with its default
#            panel, whose system tray is the StatusNotifierItem host, and
#            AT-SPI on the session bus.
#
#   real-desktop-session.sh [--private-net] --xfce|--gnome|--kde [--size WxH] -- command args...
#
# --private-net: a network namespace of its own, as desktop-session.sh gives
# (not for --gnome: GNOME Shell hangs in one).
# The command sees DISPLAY (Xvfb or the compositor's XWayland, with XAUTHORITY
# where needed), WAYLAND_DISPLAY for GNOME and KDE, HOME and the XDG folders,
# XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS and NB_SESSION_WORK (a folder it
# may use). Each component is waited for until it answers on the bus or the
# display, so the command starts in a desktop that is ready.
set -euo pipefail
support=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$support/session-common.sh"
session_private_net "$@"
[ "${1:-}" = "--private-net" ] && shift

kind=${1:-}
case "$kind" in --xfce|--gnome|--kde) shift ;; *) echo "usage: $0 --xfce|--gnome|--kde [--size WxH] -- command" >&2; exit 2 ;; esac
size=1280x800
if [ "${1:-}" = "--size" ]; then size=$2; shift 2; fi
[ "${1:-}" = "--" ] && shift
[ $# -gt 0 ] || { echo "no command given" >&2; exit 2; }

session_begin nb-desktop
session_home
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY XAUTHORITY GDK_BACKEND SWAYSOCK
session_bus "$work/bus"

xfce_session() {
  session_xvfb "$size"
  # The panel's configuration, written beforehand so it starts without asking:
  # one panel at the bottom with just the system tray.
  local conf="$XDG_CONFIG_HOME/xfce4/xfconf/xfce-perchannel-xml"
  mkdir -p "$conf"
  cat >"$conf/xfce4-panel.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=10;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
XML
  xfwm4 --compositor=off --sm-client-disable >"$work/xfwm4.log" 2>&1 &
  pids+=($!)
  session_wait 30 xfwm4 "$work/xfwm4.log" sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
  xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
  pids+=($!)
  local notifyd
  notifyd=$(ls /usr/lib/*/xfce4/notifyd/xfce4-notifyd 2>/dev/null | head -n1)
  [ -n "$notifyd" ] || { echo "xfce4-notifyd is not installed" >&2; exit 1; }
  "$notifyd" >"$work/notifyd.log" 2>&1 &
  pids+=($!)
  session_wait 60 "the panel's tray" "$work/panel.log" session_bus_has org.kde.StatusNotifierWatcher
  session_wait 30 "the panel's XEmbed tray" "$work/panel.log" /usr/bin/python3 "$support/tray_hosts.py" --xembed
  session_wait 30 xfce4-notifyd "$work/notifyd.log" session_bus_has org.freedesktop.Notifications
}

gnome_session() {
  # GNOME Shell asks the system bus for logind and others: a private one
  # (a session-type bus is enough for it) keeps it off the machine's.
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/system-bus" --print-address=1 \
    >"$work/system-bus.addr" 2>"$work/system-bus.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/system-bus.addr" ] && break; sleep 0.05; done
  export DBUS_SYSTEM_BUS_ADDRESS=$(head -n1 "$work/system-bus.addr")
  local socket=nb-gnome-$$
  # Mutter starts XWayland only where the X socket folder is open to all, as
  # the system makes it at boot; an X server started under a 022 umask
  # before any other may have made it 0755.
  if [ -d /tmp/.X11-unix ] && [ -O /tmp/.X11-unix ] && [ -z "$(find /tmp/.X11-unix -maxdepth 0 -perm -0002)" ]; then
    chmod 1777 /tmp/.X11-unix
  fi
  gnome-shell --headless --wayland --virtual-monitor "$size" --wayland-display="$socket" \
    >"$work/shell.log" 2>&1 &
  pids+=($!)
  session_wait 60 "GNOME Shell" "$work/shell.log" grep -q 'Using public X11 display' "$work/shell.log"
  export WAYLAND_DISPLAY=$socket
  DISPLAY=$(sed -n 's/.*Using public X11 display \(:[0-9]*\).*/\1/p' "$work/shell.log" | head -n1)
  export DISPLAY
  XAUTHORITY=$(ls "$XDG_RUNTIME_DIR"/.mutter-Xwaylandauth.* | head -n1)
  export XAUTHORITY
  session_wait 60 "GNOME Shell" "$work/shell.log" grep -q 'GNOME Shell started' "$work/shell.log"
  session_wait 30 "GNOME Shell's window manager" "$work/shell.log" \
    sh -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"
}

kde_session() {
  local part
  for part in kwin_wayland kded5 plasmashell kbuildsycoca5; do
    # 77: what ctest counts as skipped.
    command -v "$part" >/dev/null || { echo "$part is not installed (make desktop-deps)" >&2; exit 77; }
  done
  # Debian's kwin_wayland carries a file capability (CAP_SYS_RESOURCE): where
  # that is outside the capability bounding set (containers, CI) the kernel
  # refuses to run it. A copy without the capability runs.
  cp /usr/bin/kwin_wayland "$work/kwin_wayland"
  local socket=nb-kde-$$ width=${size%x*} height=${size#*x}
  # KWin tells the programs it starts the session's variables (XWayland's
  # DISPLAY among them); one of them writes them down for us. KWin splits its
  # program arguments at spaces itself, so that one is a script of its own.
  printf '#!/bin/sh\nenv >"%s.part" && mv "%s.part" "%s"\n' "$work/kwin.env" "$work/kwin.env" "$work/kwin.env" \
    >"$work/write-env.sh"
  chmod +x "$work/write-env.sh"
  KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1 KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 \
    "$work/kwin_wayland" --virtual --xwayland --width "$width" --height "$height" --socket "$socket" \
    "$work/write-env.sh" \
    >"$work/kwin.log" 2>&1 &
  pids+=($!)
  session_wait 60 KWin "$work/kwin.log" test -s "$work/kwin.env"
  export WAYLAND_DISPLAY=$socket QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland
  export DISPLAY=$(sed -n 's/^DISPLAY=//p' "$work/kwin.env")
  export XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5
  # Services the bus starts on demand (kactivitymanagerd for plasmashell) must
  # find the compositor too, as startplasma arranges in a real session.
  dbus-update-activation-environment WAYLAND_DISPLAY QT_QPA_PLATFORM DISPLAY XDG_SESSION_TYPE \
    XDG_CURRENT_DESKTOP KDE_FULL_SESSION KDE_SESSION_VERSION HOME XDG_CONFIG_HOME XDG_CACHE_HOME \
    XDG_DATA_HOME XDG_RUNTIME_DIR
  # The service cache of the fresh HOME, built once before kded5 and
  # plasmashell both look for it.
  kbuildsycoca5 >"$work/sycoca.log" 2>&1
  # kded5 loads the watcher in its second phase, which the session manager
  # asks for once the desktop is up; nothing else here would ever ask.
  kded5 >"$work/kded.log" 2>&1 &
  pids+=($!)
  session_wait 60 kded5 "$work/kded.log" session_bus_has org.kde.kded5
  gdbus call --session --dest org.kde.kded5 --object-path /kded --method org.kde.kded5.loadSecondPhase \
    >/dev/null
  session_wait 30 "kded5's StatusNotifierWatcher" "$work/kded.log" session_bus_has org.kde.StatusNotifierWatcher
  /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/at-spi.log" 2>&1 &
  pids+=($!)
  plasmashell --no-respawn >"$work/plasmashell.log" 2>&1 &
  pids+=($!)
  session_wait 90 "plasmashell's tray" "$work/plasmashell.log" sh -c \
    "gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
       --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher IsStatusNotifierHostRegistered \
     | grep -q true"
  session_wait 30 "AT-SPI" "$work/at-spi.log" session_bus_has org.a11y.Bus
}

case "$kind" in
  --xfce) xfce_session ;;
  --gnome) gnome_session ;;
  --kde) kde_session ;;
esac

export NB_SESSION_WORK="$work"
set +e
"$@"
status=$?
set -e
if [ $status -ne 0 ]; then
  for log in "$work"/*.log; do echo "--- $(basename "$log")" >&2; tail -n 15 "$log" >&2; done
fi
exit $status
