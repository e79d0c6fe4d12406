#!/usr/bin/env bash
# Sets up everything, builds, registers the stand-in converter component for the current user, puts it
# beside the program and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."

# Checked first, so that a run that cannot open the window changes nothing.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on (DISPLAY is not set)." >&2
  echo "Run it on a desktop, or on a virtual X server: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

scripts/install-deps.sh --run
cmake --preset debug >/dev/null
build=build/debug

cmake --build --preset debug --target Trialdesk Tabulon regsvr
cp "$build/component/Tabulon.dll" "$build/component/tabulon-office" "$build/app/"
"$build/tools/regsvr" "$build/app/Tabulon.dll"
echo "Registered $build/app/Tabulon.dll for the current user; it also lies beside the program."
exec "$build/app/Trialdesk"
