#!/usr/bin/env bash
# Configures and builds the release build the TLS scenario runs: no
# development allowances, the backend and the web site at
# https://localhost:47443 (a port that is not 443), and an update key of its
# own, made once beside it (never in the repository). Only the program is
# built; a second run only brings it up to date.
#
#   release-tls-build.sh <source dir> <build dir>
set -euo pipefail
src=${1:?usage: release-tls-build.sh <source dir> <build dir>}
build=${2:?usage: release-tls-build.sh <source dir> <build dir>}

keydir="$build/update-key"
if [ ! -f "$keydir/minisign.key" ]; then
  rm -rf "$build"
  mkdir -p "$keydir"
  minisign -G -W -p "$keydir/minisign.pub" -s "$keydir/minisign.key" >/dev/null
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$src" -B "$build" -G Ninja -DNB_DEVELOPMENT_BUILD=OFF -DNB_BUILD_TESTS=OFF \
    -DNB_BACKEND_URL=https://localhost:47443 -DNB_WEBSITE_URL=https://localhost:47443 \
    -DNB_UPDATE_PUBKEY="$(base64 -w0 "$keydir/minisign.pub")" >/dev/null
fi
cmake --build "$build" --target nebulark-companion -j "${CMAKE_BUILD_PARALLEL_LEVEL:-6}"
