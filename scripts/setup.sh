#!/usr/bin/env bash
# Installs what a Debian 12 machine lacks to build, run and test Mivelo.
# Idempotent: when everything is there it only checks and returns.
set -euo pipefail

packages=(
  g++ clang-14 cmake ninja-build ccache lld pkg-config git universal-ctags
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools qt6-translations-l10n
  qt6-webengine-dev qt6-webengine-dev-tools libqt6opengl6-dev libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libsecret-1-0
  libarchive-dev libva-dev libssl-dev libicu-dev libpsl-dev libxcb1-dev publicsuffix
  yt-dlp ffmpeg nodejs curl time
  dbus dbus-x11 xauth xdg-utils desktop-file-utils
  gnome-keyring libsecret-tools
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
sudo=()
if [[ $(id -u) -ne 0 ]]; then
  sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
