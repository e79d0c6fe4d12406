#!/usr/bin/env bash
# Takes the README's screenshot of the window: starts the program on a virtual X server, closes the
# start-up report, and saves the window as docs/window.png.
#
#   scripts/screenshot.sh [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
output=$(realpath -m "${1:-docs/window.png}")

if [ "${TRIALDESK_SCREENSHOT_INSIDE:-}" != 1 ]; then
  scripts/install-deps.sh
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
  cmake --preset debug >/dev/null
  cmake --build --preset debug --target Trialdesk
  TRIALDESK_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$output"
fi

# Inside the virtual X server. The program runs from a folder of its own, with no settings file, no
# component registered and an empty drive table, so the window shows its design texts.
work=$(mktemp -d)
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cp "$root/build/debug/app/Trialdesk" "$work/Trialdesk"
mkdir -p "$work/classes" "$work/drives"
TRIALDESK_COM_CLASSES="$work/classes" TRIALDESK_COM_SYSTEM_CLASSES="$work/classes" \
  TRIALDESK_DRIVES="$work/drives" "$work/Trialdesk" &
program_pid=$!

# The start-up conversion fails here (no component), so its report comes first: close it.
report=$(timeout 30 xdotool search --sync --onlyvisible --name '^Trialdesk$' | head -n 1)
xdotool windowfocus --sync "$report" key Return
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^DEBUG !!!$' | head -n 1)
sleep 1  # let the window paint
mkdir -p "$(dirname "$output")"
xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$output"
echo "Saved $output"
