#!/usr/bin/env bash
# Starts the program from a build folder (default build/). On a machine without
# a display it runs under a virtual X server, and without a session bus it gets
# a private one, so `make run` works on a headless box too.
set -euo pipefail
build_dir=${1:-build}
program=$(cd "$build_dir" && pwd)/nebulark-companion

cmd=("$program")
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-run-session >/dev/null 2>&1; then
  cmd=(dbus-run-session -- "${cmd[@]}")
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: running under Xvfb" >&2
  cmd=(xvfb-run -a -s "-screen 0 1280x800x24" "${cmd[@]}")
fi
exec "${cmd[@]}"
