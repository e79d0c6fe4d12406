#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Trialdesk need (only the missing ones).
#   scripts/install-deps.sh          everything the tests need
#   scripts/install-deps.sh --run    only what building and running the window need
set -euo pipefail

# What building and running the window needs (the tests' libraries too, since the debug build
# configures them), and the office that the converter works through.
run_packages=(
  build-essential cmake ninja-build pkg-config libicu-dev libgtest-dev libgmock-dev qt6-base-dev
  libreoffice-calc-nogui libreoffice-writer-nogui python3-uno
)
# What the tests add: the compiler cache, clang for fuzzing, the sanitizers' runtime, the benchmark
# peers, a virtual X server, the packaging checks, the Windows cross build with Wine, and the
# Windows installer compiler.
test_packages=(
  ccache clang-14 libclang-rt-14-dev clang-format libbenchmark-dev
  libpugixml-dev libtinyxml2-dev libxml2-dev
  xvfb xauth xdotool fonts-dejavu-extra help2man lintian doxygen file libxml2-utils
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools libwine-dev googletest wine64 wine
  nsis
)

packages=("${run_packages[@]}")
[ "${1:-}" = "--run" ] || packages+=("${test_packages[@]}")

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
