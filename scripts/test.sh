#!/usr/bin/env bash
# Sets up everything and runs every test under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
# Rebuilds of an unchanged tree (CI after a local run) come from the compiler cache.
export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
cmake --preset asan
cmake --build --preset asan
cmake --build --preset asan --target docs   # the API documentation; fails on any Doxygen warning
ctest --preset asan --parallel 2 "$@"
# A full run (no ctest arguments) also runs the Windows suites under Wine and checks the packages.
if [ $# -eq 0 ]; then
  scripts/test-windows.sh
  scripts/test-package.sh
fi
