#!/usr/bin/env bash
# Takes the README's screenshots of the Windows window: cross-builds the program, starts it under Wine
# on a virtual X server with a fresh Wine prefix, closes the start-up report, and saves the window as
# docs/window-windows.png. With --test it first registers the built Tabulon.dll with regsvr32 (and a
# fake office program under App Paths, which converts by writing a marked copy), presses Test and saves
# the window with the converter's answer as docs/window-windows-test.png.
#
#   scripts/screenshot-windows.sh [--test] [OUTPUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=window
if [ "${1:-}" = --test ]; then
  mode=test
  shift
fi
default_output=docs/window-windows.png
[ "$mode" = test ] && default_output=docs/window-windows-test.png
output=$(realpath -m "${1:-$default_output}")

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
  cmake --build --preset windows --target Trialdesk Tabulon FakeSoffice
  mode_argument=()
  [ "$mode" = test ] && mode_argument=(--test)
  TRIALDESK_SCREENSHOT_INSIDE=1 exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "${mode_argument[@]}" "$output"
fi

# Inside the virtual X server. The program runs from a folder of its own on drive C: of a Wine prefix
# of its own, so the window shows its design texts; drive Z: is an empty folder, so the start-up
# conversion reports its missing workbook and writes nothing on the host.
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
mkdir -p "$work/z"
ln -sfn "$work/z" "$WINEPREFIX/dosdevices/z:"
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/Trialdesk"
cd "$drive_c"  # a working folder Wine can name
cp "$root/build/windows/app/Trialdesk.exe" "$drive_c/Trialdesk/Trialdesk.exe"

if [ "$mode" = test ]; then
  # The component lies in a folder of its own (not beside the program, which would take it without
  # registration) and is registered with regsvr32 as on Windows.
  mkdir -p "$drive_c/Tabulon" "$drive_c/Office/program"
  cp "$root/build/windows/component/Tabulon.dll" "$drive_c/Tabulon/Tabulon.dll"
  wine regsvr32 /s 'C:\Tabulon\Tabulon.dll'
  cp "$root/build/windows/tests/component/FakeSoffice.exe" "$drive_c/Office/program/soffice.exe"
  printf convert > "$drive_c/Office/program/behaviour.txt"
  wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\soffice.exe' /ve \
    /d 'C:\Office\program\soffice.exe' /f >/dev/null
  printf 'a workbook' > "$drive_c/Source.XLS"
fi

wine 'C:\Trialdesk\Trialdesk.exe' &
program_pid=$!

# The start-up conversion fails here (no workbook on Z:), so its report comes first: close it.
report=$(timeout 60 xdotool search --sync --onlyvisible --name '^Trialdesk$' | head -n 1)
xdotool windowfocus --sync "$report" key Return
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^DEBUG !!!$' | head -n 1)
sleep 1  # let the window paint
mkdir -p "$(dirname "$output")"

if [ "$mode" = window ]; then
  xwd -silent -id "$window" | xwdtopnm 2>/dev/null | pnmtopng > "$output"
  echo "Saved $output"
  exit 0
fi

# Test (the button's middle in the window's client area), then the answer's box: the picture is the
# part of the screen that holds both.
xdotool mousemove --window "$window" 405 116 click 1
answer=$(timeout 60 xdotool search --sync --onlyvisible --name '^Trialdesk$' | head -n 1)
sleep 1
eval "$(xdotool getwindowgeometry --shell "$window" | sed 's/^/W_/')"
eval "$(xdotool getwindowgeometry --shell "$answer" | sed 's/^/A_/')"
left=$((W_X < A_X ? W_X : A_X))
top=$((W_Y < A_Y ? W_Y : A_Y))
right=$((W_X + W_WIDTH > A_X + A_WIDTH ? W_X + W_WIDTH : A_X + A_WIDTH))
bottom=$((W_Y + W_HEIGHT > A_Y + A_HEIGHT ? W_Y + W_HEIGHT : A_Y + A_HEIGHT))
xwd -silent -root | xwdtopnm 2>/dev/null |
  pnmcut -left "$left" -top "$top" -width $((right - left)) -height $((bottom - top)) | pnmtopng > "$output"
[ -f "$drive_c/Dest.PDF" ] && echo "The converter wrote C:\\Dest.PDF: $(cat "$drive_c/Dest.PDF")"
echo "Saved $output"
