#!/usr/bin/env bash
# Runs a command in a network namespace of its own with just a loopback
# interface, so the servers it starts on fixed loopback ports (the development
# build's game server) meet no one else's: for a command inside a desktop
# that cannot itself run in one (GNOME Shell hangs at start-up there). Root
# only: a user mapped to root inside could not sign in to the session bus
# outside.
#
#   private-net.sh command args...
set -euo pipefail
if [ -z "${NB_PRIVATE_NET_INSIDE:-}" ]; then
  NB_PRIVATE_NET_INSIDE=1 exec unshare --net -- "$0" "$@"
fi
unset NB_PRIVATE_NET_INSIDE
ip link set lo up
exec "$@"
