#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Trialdesk need (only the missing ones).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache clang-14 libclang-rt-14-dev clang-format
  libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpugixml-dev libtinyxml2-dev libxml2-dev
  qt6-base-dev xvfb xauth fonts-dejavu-extra
  libreoffice-calc-nogui libreoffice-writer-nogui python3-uno
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev googletest wine64 wine
)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
