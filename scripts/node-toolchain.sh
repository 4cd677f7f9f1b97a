#!/usr/bin/env bash
# Makes sure a Node.js that the page's toolchain runs on is at hand.
#
#   node-toolchain.sh DIR
#
# The page's toolchain (Vite, Vitest, jsdom) needs Node.js ^20.19, ^22.13 or
# >= 24. Where the system's node is one of those, nothing is done. Otherwise
# (Debian 12's own nodejs is 18.20) the Node.js of scripts/node/package.json
# is installed from the npm registry with the system's npm into DIR, and
# DIR/bin, which holds it, is the folder to put first on PATH (the Makefile
# does). Either way the node that the build will use is checked and named.
set -euo pipefail
dir=${1:?usage: node-toolchain.sh DIR}
repo=$(cd "$(dirname "$0")/.." && pwd)
needed="Node.js ^20.19, ^22.13 or >= 24"

# Whether the version $1 (vX.Y.Z) lies in the range above.
fits() {
  local major minor
  IFS=. read -r major minor _ <<<"${1#v}"
  [[ "$major" =~ ^[0-9]+$ && "$minor" =~ ^[0-9]+$ ]] || return 1
  [ "$major" -ge 24 ] || { [ "$major" -eq 22 ] && [ "$minor" -ge 13 ]; } || { [ "$major" -eq 20 ] && [ "$minor" -ge 19 ]; }
}

dir=$(realpath -m "$dir")
bin="$dir/bin"
# The system's node: PATH without the toolchain's folder.
system_path=$(tr ':' '\n' <<<"$PATH" | grep -vxF "$bin" | paste -sd: || true)
system_node=$(PATH=$system_path command -v node || true)
system_version=$([ -n "$system_node" ] && "$system_node" --version 2>/dev/null || true)

if [ -x "$bin/node" ]; then
  # Installed once, it stays the build's node; a changed lockfile installs anew.
  if [ ! "$repo/scripts/node/package-lock.json" -nt "$dir/node_modules/.package-lock.json" ] &&
     fits "$("$bin/node" --version 2>/dev/null || true)"; then
    exit 0
  fi
elif [ -n "$system_version" ] && fits "$system_version"; then
  exit 0
fi

echo "The page's toolchain needs $needed; the system's node is ${system_version:-missing}."
command -v npm >/dev/null || { echo "npm is missing: install Debian's npm (scripts/install-deps.sh does)." >&2; exit 1; }
echo "Installing the Node.js of scripts/node/package.json from the npm registry into $dir"
mkdir -p "$dir"
cp "$repo/scripts/node/package.json" "$repo/scripts/node/package-lock.json" "$dir/"
(cd "$dir" && PATH=$system_path npm ci --no-audit --no-fund --loglevel=error)
# Debian's npm links no command called node: the package's own binary, for
# this processor, is linked by hand.
mkdir -p "$bin"
for package in "$dir"/node_modules/node-linux-*/bin/node; do
  [ -x "$package" ] && ln -sfn "$package" "$bin/node"
done
version=$("$bin/node" --version 2>/dev/null || true)
if ! fits "$version"; then
  echo "The installed Node.js ($bin/node: ${version:-does not run}) is not $needed." >&2
  echo "Install one of those versions as node on PATH, or scripts/node/package.json's for this processor." >&2
  exit 1
fi
echo "Using Node.js $version from $bin"
