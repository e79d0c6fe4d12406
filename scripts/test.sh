#!/usr/bin/env bash
# Sets up everything and runs every test under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Rebuilds of an unchanged tree (CI after a local run) come from the compiler cache.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
if [ $# -eq 0 ]; then
  cmake --workflow --preset asan   # configure, build and every test
else
  cmake --preset asan
  cmake --build --preset asan
  ctest --preset asan "$@"
fi
cmake --build --preset asan --target docs   # the API documentation; fails on any Doxygen warning
# A full run (no ctest arguments) also runs the Windows suites under Wine, the fuzz targets for a
# minute each, and checks the packages.
if [ $# -eq 0 ]; then
  scripts/test-windows.sh
  scripts/test-fuzz.sh
  scripts/test-package.sh
fi
