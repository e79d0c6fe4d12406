#!/usr/bin/env bash
# Takes the README's screenshot of the Windows window: cross-builds the program, starts it under Wine
# on a virtual X server with a fresh Wine prefix, closes the start-up report, and saves the window as
# docs/window-windows.png.
#
#   scripts/screenshot-windows.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
output=$(realpath -m "${1:-docs/window-windows.png}")

if [ "${TRIALDESK_SCREENSHOT_INSIDE:-}" != 1 ]; then
  tools=()
  command -v xwd >/dev/null || tools+=(x11-apps)
  command -v pnmtopng >/dev/null || tools+=(netpbm)
  command -v xdotool >/dev/null || tools+=(xdotool)
  if [ ${#tools[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -q
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${tools[@]}"
  fi
  cmake --preset windows >/dev/null
  cmake --build --preset windows --target Trialdesk
  TRIALDESK_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$output"
fi

# Inside the virtual X server. The program runs from a folder of its own, in a Wine prefix of its own
# with no component registered, so the window shows its design texts.
work=$(mktemp -d)
export WINEPREFIX="$work/prefix" WINEDEBUG=-all
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wineboot -i >/dev/null 2>&1
cp "$root/build/windows/app/Trialdesk.exe" "$work/Trialdesk.exe"
wine "$work/Trialdesk.exe" &
program_pid=$!

# The start-up conversion fails here (no component), so its report comes first: close it.
report=$(timeout 60 xdotool search --sync --onlyvisible --name '^Trialdesk$' | head -n 1)
xdotool windowfocus --sync "$report" key Return
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^DEBUG !!!$' | head -n 1)
sleep 1  # let the window paint
mkdir -p "$(dirname "$output")"
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$output"
echo "Saved $output"
