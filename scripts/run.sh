#!/usr/bin/env bash
# Sets up everything, builds, registers the stand-in converter component for the current user, puts it
# beside the program and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset debug >/dev/null
build=build/debug

if [ ! -f app/window.cmake ]; then
  # No window in this tree: run the inspector on a sample settings document instead.
  cmake --build --preset debug --target xmltool
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  echo "== How the reader sees samples/settings.xml =="
  "$build/tools/xmltool" dump samples/settings.xml
  echo
  echo "== Values after preparation =="
  "$build/tools/xmltool" dump --prepared samples/settings.xml
  echo
  echo "== samples/settings.xml saved again with the standard options =="
  "$build/tools/xmltool" resave samples/settings.xml "$out/settings.xml"
  cat "$out/settings.xml"
  exit 0
fi

cmake --build --preset debug --target Trialdesk Tabulon regsvr
cp "$build/component/Tabulon.dll" "$build/component/tabulon-office" "$build/app/"
"$build/tools/regsvr" "$build/app/Tabulon.dll"
echo "Registered $build/app/Tabulon.dll for the current user; it also lies beside the program."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the window on (DISPLAY is not set)." >&2
  echo "Run it on a desktop, or on a virtual X server: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi
exec "$build/app/Trialdesk"
