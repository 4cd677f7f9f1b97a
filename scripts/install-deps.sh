#!/usr/bin/env bash
# Installs the Debian packages the build, the program and the tests need.
# Idempotent: packages already present are skipped without touching apt.
#
#   install-deps.sh              what `make build`, `make run` and `make test` need
#   install-deps.sh --desktops   that, and KDE Plasma for `make test-desktops`
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config libglib2.0-dev-bin
  libgtk-3-dev libwebkit2gtk-4.1-dev libdbusmenu-glib-dev libgtk-layer-shell-dev
  bubblewrap xdg-dbus-proxy
  libwayland-dev libwayland-bin wayland-protocols
  libsecret-1-dev libsecret-tools
  libcurl4-openssl-dev libsoup-3.0-dev glib-networking openssl
  libsodium-dev libarchive-dev libbrotli-dev brotli
  nlohmann-json3-dev libgtest-dev
  clang-14 libclang-rt-14-dev
  nodejs npm
  minisign
  xvfb xauth xdotool x11-utils wmctrl openbox imagemagick gnuplot-nox
  dbus dbus-x11 gnome-keyring at-spi2-core python3-gi python3-pyatspi gir1.2-atspi-2.0
  orca
  policykit-1 iproute2
  fonts-noto-color-emoji
  sway weston xwayland grim lintian appstream desktop-file-utils
  xfwm4 xfce4-panel xfce4-notifyd xfconf gnome-shell gjs
)

# KDE Plasma 5.27 on Wayland: kwin_wayland with XWayland, kded5 (the
# StatusNotifierWatcher), plasmashell with its tray, the Qt Wayland platform
# and the Breeze theme it draws with.
desktop_packages() {
  packages+=(kwin-wayland plasma-desktop plasma-workspace kded5 kactivitymanagerd qtwayland5 breeze)
}

case "${1:-}" in
  --desktops) desktop_packages ;;
  "") ;;
  *) echo "usage: $0 [--desktops]" >&2; exit 2 ;;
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
  sudo_cmd=(sudo)
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
