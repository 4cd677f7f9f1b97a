#!/usr/bin/env bash
# Installs the Debian packages one tier of the set-up needs. Idempotent:
# packages already present are skipped without touching apt.
#
#   install-deps.sh              building and running: `make build`, `make run`
#   install-deps.sh --tests      that, and what the tests need: `make test`,
#                                `make test-sanitize`, `make fuzz-regress`,
#                                `make test-fresh`, `make bench`, `make soak`
#   install-deps.sh --desktops   that, and KDE Plasma for `make test-desktops`
#
# One list per tier, one package (or a short group) per line.
set -euo pipefail

# Building (the tests' binaries are built too, so GoogleTest and libcurl for
# the HTTP bench are here) and `make run`: the local game server, and on a
# machine without a display Xvfb, a session bus, a keyring and screenshots.
packages=(
  build-essential cmake ninja-build pkg-config libglib2.0-dev-bin
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libgtk-layer-shell-dev
  bubblewrap xdg-dbus-proxy
  libwayland-dev libwayland-bin wayland-protocols
  libsecret-1-dev
  libcurl4-openssl-dev libsoup-3.0-dev glib-networking openssl
  libsodium-dev libarchive-dev libbrotli-dev brotli
  nlohmann-json3-dev libgtest-dev
  nodejs npm
  minisign
  fonts-noto-color-emoji
  curl
  xvfb xauth xdotool imagemagick
  dbus gnome-keyring at-spi2-core
)

# The tests, the sanitizer and fuzz builds, the fresh-machine check and the
# benchmarks.
test_packages() {
  packages+=(
    libsecret-tools
    clang-14 libclang-rt-14-dev
    x11-utils wmctrl openbox gnuplot-nox
    dbus-x11 python3-gi python3-pyatspi gir1.2-atspi-2.0
    policykit-1 iproute2
    sway weston xwayland grim
    lintian appstream desktop-file-utils
    xfwm4 xfce4-panel xfce4-notifyd xfconf
    gnome-shell gjs pipewire
    debootstrap
    nginx-light
    fonts-cantarell fonts-noto-core python3-websocket
    orca
  )
}

# KDE Plasma 5.27 on Wayland: kwin_wayland with XWayland, kded5 (the
# StatusNotifierWatcher), plasmashell with its tray, the Qt Wayland platform
# and the Breeze theme it draws with.
desktop_packages() {
  packages+=(kwin-wayland plasma-desktop plasma-workspace kded5 kactivitymanagerd qtwayland5 breeze)
}

case "${1:-}" in
  --tests) test_packages ;;
  --desktops) test_packages; desktop_packages ;;
  "") ;;
  *) echo "usage: $0 [--tests | --desktops]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    # npm and nodejs may come from elsewhere on developer machines; accept working commands.
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Installing ${missing[*]} needs root: run this as root, or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
