#!/usr/bin/env bash
# The release package as a distribution would take it: `make package`'s .deb
# passes lintian, its desktop entry and AppStream metadata validate, and on
# this machine `apt-get install ./<file>.deb` installs it and the installed
# program starts in a private desktop session with its bar and tray item
# (test_installed_program.py). The package is removed again at the end.
#
#   check_package.sh <build dir>
#
# Installing needs root (as in CI); other accounts skip that part (exit 77).
set -euo pipefail

build=$(cd "${1:?usage: check_package.sh <build dir>}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
identifier=$(sed -n 's/^NB_APP_IDENTIFIER:[A-Z]*=//p' "$build/CMakeCache.txt")

bash "$root/scripts/package.sh" "$build" >/dev/null
deb=$(ls "$build"/dist/nebulark-companion_*_amd64.deb)
echo "checking $(basename "$deb")"

# Errors and warnings fail; informational notes do not.
lintian --fail-on error,warning --tag-display-limit 0 "$deb"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
desktop-file-validate "$unpacked/usr/share/applications/$identifier.desktop"
appstreamcli validate --no-net --pedantic "$unpacked/usr/share/metainfo/$identifier.metainfo.xml"

if [ "$(id -u)" -ne 0 ]; then
  echo "not root: the install and start of the package are skipped"
  exit 77
fi
if dpkg-query -W -f='${Status}' nebulark-companion 2>/dev/null | grep -q "install ok installed"; then
  echo "nebulark-companion is installed on this machine already; not touching it" >&2
  exit 1
fi
trap 'rm -rf "$unpacked"; DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq nebulark-companion >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=300 --no-install-recommends "$deb" >/dev/null
program=/usr/games/nebulark-companion
[ -x "$program" ] || { echo "the package installed no $program" >&2; exit 1; }
"$root/tests/support/desktop-session.sh" --wm --home -- \
  /usr/bin/python3 "$root/tests/package/test_installed_program.py" "$program" "$identifier"
