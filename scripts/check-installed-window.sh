#!/usr/bin/env bash
# Checks that the installed window remembers an edited text for an ordinary user, whose program
# folder (/usr/bin) cannot be written: on a virtual X server, the user edits the source, presses Test
# and quits; starts again, presses Test without editing and quits. The user's own settings file must
# then hold the edited text: had the second start not read it, the second Test would have stored the
# design text over it. Run by scripts/test-package.sh with the packages installed; needs root or sudo
# to make the user.
set -euo pipefail
user=trialdesk-check
edited=/srv/edited-by-the-check.xlsx

# Runs as the user, inside the virtual X server.
inside() {
  set -euo pipefail
  local program
  close_box() {  # the message box the window shows next, captioned with the program's title
    local box
    box=$(timeout 60 xdotool search --sync --onlyvisible --name '^trialdesk$' | head -n 1)
    xdotool windowfocus --sync "$box" key Return
    sleep 0.5
  }
  run_window() {  # $1: the source text to type, or nothing to leave the edit alone
    trialdesk >/dev/null 2>&1 &
    program=$!
    close_box  # the start-up conversion's report: the test workbook is missing
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --name '^DEBUG !!!$' | head -n 1)
    sleep 0.5
    if [ -n "${1:-}" ]; then
      xdotool mousemove --window "$window" 150 18 click 1 key ctrl+a type "$1"
    fi
    xdotool mousemove --window "$window" 405 116 click 1  # Test
    close_box  # the conversion's outcome
    kill "$program"
    wait "$program" 2>/dev/null || true
  }
  run_window "$1"
  run_window ""
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
getent passwd "$user" >/dev/null || $sudo useradd --create-home --user-group "$user"
home=$(getent passwd "$user" | cut -d: -f6)
$sudo rm -rf "$home/.config/trialdesk"
as_user=(runuser -u "$user" --)
[ "$(id -u)" -eq 0 ] || as_user=(sudo -u "$user")
"${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8 \
  xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$(declare -f inside); inside '$edited'"

settings=$home/.config/trialdesk/Trialdesk.xml
if ! $sudo grep -qF "Source=\"$edited\"" "$settings"; then
  echo "check-installed-window: $settings does not hold the edited source:" >&2
  $sudo cat "$settings" >&2 2>/dev/null || echo "(no such file)" >&2
  exit 1
fi
$sudo userdel --remove "$user" 2>/dev/null || true
echo "check-installed-window: the edited source survived a restart"
