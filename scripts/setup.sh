#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages, only those that
# are missing), then configures and builds one build folder.
#   scripts/setup.sh [BUILD_DIR] [extra cmake arguments...]
# The build runs HS_JOBS jobs at once, else CMAKE_BUILD_PARALLEL_LEVEL, else
# one per core.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core librsvg2-dev
  libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev libgif-dev netpbm libfreeimage-dev
  libical-dev libicu-dev tzdata locales
  clang libclang-rt-14-dev xdg-utils
  libsdl2-dev libx11-dev xvfb xdotool x11-apps imagemagick todoman lintian libglib2.0-dev libstb-dev dpkg-dev file dbus-daemon util-linux khal python3-dbusmock abigail-tools
  libgtk-3-dev libgtk-layer-shell-dev wayland-protocols libwayland-dev libwayland-bin
  sway grim weston openbox foot swaybg x11-utils wmctrl conky-std libxkbcommon-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

BUILD_DIR="${1:-build}"
shift || true
cmake -S . -B "$BUILD_DIR" "$@" >/dev/null
cmake --build "$BUILD_DIR" -j"${HS_JOBS:-${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}}"
