#!/usr/bin/env bash
# Installs every Debian package the build, the programs and the tests need. Safe to run again.
set -euo pipefail
packages=(
  build-essential cmake pkg-config ninja-build
  libgtest-dev libgmock-dev
  libsqlite3-dev libpcre2-dev libcjson-dev libssl-dev
  libmagickwand-6.q16-dev imagemagick libjpeg-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  qt6-webengine-dev libqt6webenginecore6-bin
  libcpp-httplib-dev
  clang libclang-rt-dev
  fonts-noto-cjk xvfb xauth curl openssl python3
  qt6-translations-l10n libqt6svg6
  openbox x11-utils xdotool wmctrl desktop-file-utils xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
