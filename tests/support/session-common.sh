# Sourced by the session scripts: a work folder, the processes started for
# the session (stopped newest first at exit, before the folder is removed),
# a private D-Bus session bus, an Xvfb display and waiting for a desktop
# component to be ready.

# With $1 "--private-net", re-runs the script ($0) with the arguments after it
# in a network namespace of its own with just a loopback interface (so servers
# on fixed loopback ports, the development build's game server, never meet
# those of another session or of `make run`) and a mount namespace with X
# socket files of its own: Xvfb's abstract socket is per network namespace,
# but the sandboxed web process reaches X through the socket file
# /tmp/.X11-unix/X<n>, which a session elsewhere with the same display number
# owns (or has removed). Inside, brings the loopback up; the caller then
# drops the option if it is still there (a session already inside one).
session_private_net() {
  if [ "${1:-}" = "--private-net" ] && [ -z "${NB_SESSION_PRIVATE_NET:-}" ]; then
    shift
    local userns=()
    [ "$(id -u)" -eq 0 ] || userns=(--map-root-user)
    export NB_SESSION_PRIVATE_NET=1
    exec unshare --net --mount "${userns[@]}" -- "$0" "$@"
  fi
  if [ -n "${NB_SESSION_PRIVATE_NET:-}" ]; then
    ip link set lo up
    mkdir -p /tmp/.X11-unix
    mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix
  fi
}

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
# follows (if any); exports DBUS_SESSION_BUS_ADDRESS. With $session_bus_config
# set, the bus reads that configuration file instead of the standard one.
session_bus() {
  local socket=$1 config=(--session)
  shift
  [ -n "${session_bus_config:-}" ] && config=(--config-file="$session_bus_config")
  "$@" dbus-daemon "${config[@]}" --nofork --nopidfile --address="unix:path=$socket" --print-address=1 \
    >"$work/bus.addr" 2>"$work/bus.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/bus.addr" ] && break; sleep 0.05; done
  DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$work/bus.addr")
  export DBUS_SESSION_BUS_ADDRESS
  [ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "dbus-daemon did not start" >&2; exit 1; }
}

# An Xvfb display of size $1 (WxH); exports DISPLAY and unsets WAYLAND_DISPLAY.
session_xvfb() {
  local size=$1 dfd display_no
  # Xvfb picks a free display number and tells us through the pipe.
  exec {dfd}<> <(:)
  # -noreset: without it the server resets whenever its last client leaves, and
  # a program connecting during that reset (say, right after a short xdotool
  # call) is refused and cannot open the display.
  Xvfb -displayfd "$dfd" -screen 0 "${size}x24" -nolisten tcp -ac -noreset >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  read -r -t 20 -u "$dfd" display_no || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
  exec {dfd}>&-
  export DISPLAY=":$display_no"
  unset WAYLAND_DISPLAY
}

# A fresh HOME with its XDG folders under $work.
session_home() {
  export HOME="$work/home"
  export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
}

# Waits up to $1 seconds for the command that follows to succeed; fails with
# $2 and the log file $3 otherwise.
session_wait() {
  local seconds=$1 what=$2 log=$3
  shift 3
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ]; then
      echo "$what did not start within ${seconds} s" >&2
      [ -f "$log" ] && tail -n 30 "$log" >&2
      exit 1
    fi
    sleep 0.1
  done
}

# Whether the session bus has an owner for the name $1.
session_bus_has() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# A session bus configuration whose own service folder comes first, so that
# the services named after it ($@) cannot be started on demand: a desktop's
# notification server installed on the machine would otherwise be started by
# the first notification. Sets session_bus_config for session_bus.
session_bus_blocking() {
  mkdir -p "$work/dbus-services"
  local name
  for name in "$@"; do
    printf '[D-BUS Service]\nName=%s\nExec=/bin/false\n' "$name" >"$work/dbus-services/$name.service"
  done
  session_bus_config="$work/session-bus.conf"
  cat >"$session_bus_config" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$work/dbus-services</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}
