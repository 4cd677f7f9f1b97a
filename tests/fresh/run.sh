#!/usr/bin/env bash
# `make test-fresh`: `make test` as a newcomer runs it. A pristine Debian 12
# root (debootstrap's minbase, plus git, make and ca-certificates), a clone of
# this repository's committed HEAD in it, and there, as root:
#   1. `make build` with the network: it installs only what building and
#      running need;
#   2. `make run` headless up to a screenshot of the bar, then Ctrl-C
#      (tests/fresh/run-smoke.sh), with only that installed;
#   3. the tests' install steps (`make test-deps`), with the network;
#   4. `make test`.
# Steps 2 and 4 run in a network namespace of their own (loopback only).
# Each step runs with the root as the real root of a private mount namespace
# (pivot_root: WebKit's bubblewrap sandbox refuses a plain chroot) and in a
# PID namespace of its own, so nothing it started outlives it.
#
# The base root is cached outside the repository (NB_FRESH_CACHE, default
# /var/cache/nebulark-fresh), named by the day it was made, and made anew when
# it is NB_FRESH_MAX_AGE_DAYS (default 7) old. The root itself is made in
# build/fresh/ and removed afterwards (NB_FRESH_KEEP=1 keeps it).
set -euo pipefail
# The whole script is one function, read before any of it runs.
main() {
repo=$(cd "$(dirname "$0")/../.." && pwd)
work="$repo/build/fresh"
root="$work/root"
cache=${NB_FRESH_CACHE:-/var/cache/nebulark-fresh}
max_age_days=${NB_FRESH_MAX_AGE_DAYS:-7}
suite=bookworm

[ "$(id -u)" -eq 0 ] || { echo "make test-fresh needs root (debootstrap, namespaces, mounts)" >&2; exit 1; }
for tool in debootstrap unshare pivot_root ip; do
  command -v "$tool" >/dev/null || { echo "make test-fresh needs $tool (make test-deps installs it)" >&2; exit 1; }
done

# The newest cached base root young enough, or a new one.
mkdir -p "$cache"
base=$(find "$cache" -maxdepth 1 -name "$suite-minbase-*.tar" -mtime "-$max_age_days" | sort | tail -n1)
if [ -z "$base" ]; then
  base="$cache/$suite-minbase-$(date -u +%Y-%m-%d).tar"
  echo "Making a pristine Debian 12 root with debootstrap (cached as $base)"
  staging=$(mktemp -d "$cache/.staging.XXXXXX")
  if ! debootstrap --variant=minbase --include=git,make,ca-certificates "$suite" "$staging/root" \
       >"$staging/debootstrap.log" 2>&1; then
    tail -n 30 "$staging/debootstrap.log" >&2
    rm -rf "$staging"
    exit 1
  fi
  tar --numeric-owner -C "$staging/root" -cf "$base.part" .
  mv "$base.part" "$base"
  rm -rf "$staging"
  find "$cache" -maxdepth 1 -name "$suite-minbase-*.tar" ! -path "$base" -delete
else
  echo "Using the pristine Debian 12 root $base"
fi

# A step's mounts live in its own mount namespace and end with it; should one
# show here all the same, the root is left alone rather than removed through it.
remove_root() {
  if grep -qF " $root/" /proc/self/mountinfo; then
    echo "Something is still mounted under $root: not removing it" >&2
    return 1
  fi
  rm -rf "$root"
}
cleanup() {
  if [ "${NB_FRESH_KEEP:-0}" != 1 ]; then remove_root || true; fi
}
trap cleanup EXIT
remove_root
mkdir -p "$root"
tar --numeric-owner -C "$root" -xf "$base"

# What the host trusts and how it finds names. The bundle also goes where
# update-ca-certificates reads local certificates, so that a package that
# rebuilds the bundle keeps it.
install -m 0644 /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
mkdir -p "$root/usr/local/share/ca-certificates"
install -m 0644 /etc/ssl/certs/ca-certificates.crt "$root/usr/local/share/ca-certificates/host.crt"
cp /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
# Packages' services are not started in this root (as in any container):
# a desktop machine's init would start them, and the tests start their own.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 0755 "$root/usr/sbin/policy-rc.d"

checkout=/root/nebulark-companion
git clone -q "$repo" "$root$checkout"
echo "Cloned $(git -C "$repo" rev-parse --short HEAD) into the root"

# The environment of a newcomer's shell, and the host's word on what to trust
# (package clients read these where the host sets them).
step_env=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb)
for name in NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE GIT_SSL_CAINFO \
            http_proxy https_proxy no_proxy CMAKE_BUILD_PARALLEL_LEVEL; do
  [ -z "${!name:-}" ] || step_env+=("$name=${!name}")
done

# Runs the command line $1 in the checkout, inside the root, with only
# step_env for an environment; with --private-net first, in a network
# namespace that has only a loopback interface.
in_root() {
  local ns=(--mount --pid --fork --propagation private) net=
  if [ "$1" = --private-net ]; then ns+=(--net); net=1; shift; fi
  env -i "${step_env[@]}" unshare "${ns[@]}" -- /bin/bash -euc '
    root=$1 checkout=$2 net=$3 command=$4
    [ -z "$net" ] || ip link set lo up
    mount --bind "$root" "$root"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t sysfs sysfs "$root/sys" 2>/dev/null || mount --rbind /sys "$root/sys"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    mount -t tmpfs -o mode=0755 tmpfs "$root/run"
    mkdir -p "$root/.host"
    cd "$root"
    pivot_root . .host
    cd "$checkout"
    umount -l /.host
    rmdir /.host
    # Not exec: this shell is the namespace'"'"'s first process and reaps
    # what its children leave behind.
    bash -euc "$command"
    exit $?
  ' in-root "$root" "$checkout" "$net" "$1"
}

# Runs step $1 (a command line), its output in build/fresh/$2.log; $3 may be
# --private-net.
step() {
  local command=$1 log="$work/$2.log" began=$SECONDS
  echo "In the fresh root: $command (log: build/fresh/$2.log)"
  if ! in_root ${3:-} "$command" >"$log" 2>&1; then
    tail -n 40 "$log" >&2
    echo "Failed in the fresh root: $command" >&2
    exit 1
  fi
  echo "... done in $((SECONDS - began)) s"
}

started=$SECONDS
step "make build" build
step "bash tests/fresh/run-smoke.sh" run --private-net
step "make test-deps" test-deps
began=$SECONDS
echo "In the fresh root, in a network namespace of its own: make test"
set +e
in_root --private-net "make test" 2>&1 | tee "$work/test.log"
status=${PIPESTATUS[0]}
set -e
echo "make test in the fresh root: exit $status after $((SECONDS - began)) s (all steps $((SECONDS - started)) s)"
exit "$status"
}
main "$@"
