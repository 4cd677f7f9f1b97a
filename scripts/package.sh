#!/usr/bin/env bash
# Release artifacts in <build>/dist/:
#   nebulark-companion-<version>-linux-x86_64.tar.gz      the application directory (update archive)
#   nebulark-companion-<version>-linux-x86_64.tar.gz.sig  its minisign signature
#   manifest.json                                        static release manifest for the update endpoint
#   nebulark-companion_<version>_amd64.deb               Debian package (CPack)
#
#   scripts/package.sh <build dir>
#
# Signing key (never kept in the repository):
#   NB_MINISIGN_SECRET_KEY=<path>     minisign secret key file
#   NB_MINISIGN_PASSWORD_FILE=<path>  its password, if it has one and no terminal is at hand
# A development build without a key signs with the throwaway key that configuring
# made in <build>/dev-signing-key/ (and that build accepts); a release build's
# NB_UPDATE_PUBKEY must name the key for installs to verify.
# Manifest:
#   NB_RELEASE_BASE_URL   where the archive will be served (absolute URL of its folder);
#                         without it the manifest names the bare file, which the local
#                         game server (devserver --updates <build>/dist) turns into its own URL
#   NB_RELEASE_NOTES      release notes text (optional)
set -euo pipefail

build=${1:?usage: package.sh <build dir>}
build=$(cd "$build" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value NB_VERSION)
identifier=$(cache_value NB_APP_IDENTIFIER)
development=$(cache_value NB_DEVELOPMENT_BUILD)
pubkey=$(cache_value NB_UPDATE_PUBKEY)  # empty in a development build using its own key
[ -n "$version" ] || { echo "package.sh: $build is not a configured build" >&2; exit 1; }

exe="$build/nebulark-companion"
helper="$build/nebulark-update-helper"
for f in "$exe" "$helper"; do
  [ -x "$f" ] || { echo "package.sh: missing $f (build first)" >&2; exit 1; }
done

dist="$build/dist"
name="nebulark-companion-$version-linux-x86_64"
stage="$dist/stage"
appdir="$stage/$name"
archive="$dist/$name.tar.gz"
rm -rf "$stage" "$archive" "$archive.sig" "$dist/manifest.json"
mkdir -p "$appdir/icons"

# The application directory: program, elevation helper, the marker that
# allows self-update, icons and a desktop entry.
install -m 0755 -s "$exe" "$appdir/nebulark-companion"
install -m 0755 -s "$helper" "$appdir/nebulark-update-helper"
printf 'Nebulark Companion application directory\n' > "$appdir/.nebulark-appdir"
for icon in "$root"/icons/*.png; do
  [ -e "$icon" ] && install -m 0644 "$icon" "$appdir/icons/"
done
install -m 0644 "$build/generated/packaging/$identifier.desktop" "$appdir/$identifier.desktop"
chmod 0755 "$appdir"

tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@${SOURCE_DATE_EPOCH:-$(date +%s)}" \
  -C "$stage" -czf "$archive" "$name"
rm -rf "$stage"

# Signature.
key=${NB_MINISIGN_SECRET_KEY:-}
if [ -z "$key" ]; then
  if [ "$development" != "ON" ]; then
    echo "package.sh: set NB_MINISIGN_SECRET_KEY to sign a release build" >&2
    exit 1
  fi
  keydir="$build/dev-signing-key"
  key="$keydir/minisign.key"
  if [ ! -f "$key" ]; then
    mkdir -p "$keydir"
    minisign -G -W -p "$keydir/minisign.pub" -s "$key" >/dev/null
    echo "package.sh: made a development key in $keydir; configure the build again to accept it"
  fi
  echo "package.sh: signed with the development key $key"
fi
password_input=/dev/null
if [ -n "${NB_MINISIGN_PASSWORD_FILE:-}" ]; then
  password_input=$NB_MINISIGN_PASSWORD_FILE
elif [ -t 0 ]; then
  password_input=/dev/stdin
fi
minisign -S -s "$key" -m "$archive" -x "$archive.sig" \
  -t "nebulark-companion $version linux-x86_64" < "$password_input" >/dev/null
if [ -z "$pubkey" ] && [ ! -f "$build/dev-signing-key/minisign.pub" ]; then
  echo "package.sh: note: this build has no update key; it cannot verify updates"
fi

# Static release manifest.
signature=$(base64 -w0 "$archive.sig")
url="$name.tar.gz"
[ -n "${NB_RELEASE_BASE_URL:-}" ] && url="${NB_RELEASE_BASE_URL%/}/$name.tar.gz"
NB_VERSION="$version" NB_URL="$url" NB_SIGNATURE="$signature" NB_NOTES="${NB_RELEASE_NOTES:-}" \
  python3 - > "$dist/manifest.json" <<'PY'
import json, os, datetime
notes = os.environ["NB_NOTES"] or None
entry = {"url": os.environ["NB_URL"], "signature": os.environ["NB_SIGNATURE"]}
print(json.dumps({
    "version": os.environ["NB_VERSION"],
    "notes": notes,
    "pub_date": datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
        .isoformat().replace("+00:00", "Z"),
    "platforms": {"linux-x86_64-appdir": entry},
}, indent=2))
PY

# Debian package.
if ! log=$(cd "$build" && cpack -G DEB -B "$dist" --config "$build/CPackConfig.cmake" 2>&1); then
  echo "$log" >&2
  exit 1
fi
rm -rf "$dist/_CPack_Packages"

echo "package.sh: artifacts in $dist:"
ls -1 "$dist" | grep -v '^dev-signing-key$' | sed 's/^/  /'
