#!/usr/bin/env bash
# Starts the program (and, once it exists, the local game server).
set -euo pipefail
build_dir=${1:-build}
exec "$build_dir/nebulark-companion"
