#!/usr/bin/env bash
# The Windows stage: cross-builds the x86_64 suites with MinGW-w64 and runs them under Wine in a fresh
# prefix (a registry of its own, so registrations never leak between runs); the 32-bit build and its
# tests are only compiled (this machine runs no 32-bit code). Then, in the same prefix, the installer
# and the script clients (scripts/test-windows-installer.sh). Arguments go to ctest.
set -euo pipefail
cd "$(dirname "$0")/.."

export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
cmake --preset windows
cmake --build --preset windows
cmake --preset windows-i686
cmake --build --preset windows-i686

WINEPREFIX="$(mktemp -d)"
export WINEPREFIX WINEDEBUG=-all WINEARCH=win64
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
timeout 600 wineboot -i
# One server for the whole run: each test case is a process of its own, and a server started afresh
# for each costs seconds. (A server still running cannot be made persistent: wait for wineboot's.)
wineserver -w
wineserver -p
# Wine's own services start with the first program and then live as long as the server: started now,
# they hold no test's output open (a test would otherwise run until its timeout). Its desktop needs a
# display for the window tests, so the whole run shares one virtual X server.
export TRIALDESK_SHARED_XVFB=1
# Without arguments the windows workflow preset runs (its configure and build steps find the tree built).
if [ $# -eq 0 ]; then
  xvfb-run -a sh -c 'wine cmd /c exit </dev/null >/dev/null 2>&1 && timeout 1800 cmake --workflow --preset windows'
else
  xvfb-run -a sh -c 'wine cmd /c exit </dev/null >/dev/null 2>&1 && timeout 1800 ctest --preset windows "$@"' \
    sh "$@"
fi
scripts/test-windows-installer.sh
