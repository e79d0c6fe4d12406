#!/usr/bin/env bash
# The Windows installer and the script clients under Wine. Builds the windows-release installer, then:
#   1. installs it silently (Wine's user is an administrator: for every account), runs the VBScript and
#      JScript clients with cscript against the installed converter (converting through a fake office),
#      uninstalls silently and checks that no file, Start menu entry or key of ours is left;
#   2. installs it silently for the current user (/CurrentUser), checks the files, the entry and the
#      per-user keys (Wine's class lookup does not read per-user classes, so nothing is created), and
#      uninstalls it the same way.
# Runs in $WINEPREFIX when set (scripts/test-windows.sh runs it in its prefix), else in a fresh prefix.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"

export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release
(cd build/windows-release && rm -f Trialdesk-*-win64.exe && cpack -G NSIS >/dev/null)
installer="$(ls "$root"/build/windows-release/Trialdesk-*-win64.exe)"
# The fake office comes with the debug build's tests.
cmake --preset windows >/dev/null
cmake --build --preset windows --target FakeSoffice
fake_office="$root/build/windows/tests/component/FakeSoffice.exe"

export WINEDEBUG=-all
if [ -z "${WINEPREFIX:-}" ]; then
  WINEPREFIX="$(mktemp -d)"
  export WINEPREFIX WINEARCH=win64
  trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
  timeout 600 wineboot -i
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
windows_variable() {
  wine cmd /c "echo %$1%" </dev/null | tr -d '\r'
}
key_exists() {
  wine reg query "$1" >/dev/null 2>&1
}
# A key that should be there is asked for a few times: a single query that fails under Wine (seen once,
# right after the install for every account, with the key there on every later run) reads as a missing key.
key_present() {
  for _ in 1 2 3 4 5; do
    key_exists "$1" && return 0
    sleep 1
  done
  return 1
}

our_keys=(
  'Software\Classes\CLSID\{27C951A1-D559-426C-B6FC-E1F63703C16E}'
  'Software\Classes\Tabulon.TabulonX'
  'Software\Classes\Tabulon.TabulonX.1'
  'Software\Classes\TypeLib\{3D0EE3B4-E734-4BD4-ABA0-9DF7B47EE712}'
  'Software\Classes\Interface\{2C374151-F895-4296-A917-73C218C3C59A}'
  'Software\Microsoft\Windows\CurrentVersion\Uninstall\Trialdesk'
)

# Checks that an install is complete: its files, its Start menu entry and its keys under root.
check_installed() {
  local label="$1" folder="$2" shortcut="$3" root_key="$4"
  for file in Trialdesk.exe Tabulon.dll README.md LICENSE Uninstall.exe; do
    [ -f "$folder/$file" ] || fail "$label: $file was not installed in $folder"
  done
  [ ! -e "$folder/tabulon-office" ] || fail "$label: the POSIX office helper was installed"
  [ -f "$shortcut" ] || fail "$label: no Start menu entry $shortcut"
  key_present "$root_key\\Software\\Classes\\Tabulon.TabulonX\\CLSID" || fail "$label: the ProgID is not registered in $root_key"
  key_present "$root_key\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Trialdesk" ||
    fail "$label: no uninstall entry in $root_key"
}

# Runs the installed uninstaller silently and waits for it: it runs from a copy of itself, so the
# call returns before it is done; its last step removes the install folder.
uninstall() {
  local label="$1" folder="$2"
  wine "$(winepath -w "$folder/Uninstall.exe")" /S </dev/null
  for _ in $(seq 60); do
    [ -d "$folder" ] || return 0
    sleep 1
  done
  fail "$label: the uninstaller left $folder"
}

check_nothing_left() {
  local label="$1" folder="$2" shortcut="$3"
  [ ! -e "$folder" ] || fail "$label: $folder is left"
  [ ! -e "$shortcut" ] || fail "$label: the Start menu entry is left"
  for root_key in HKLM HKCU; do
    for key in "${our_keys[@]}"; do
      ! key_exists "$root_key\\$key" || fail "$label: the key $root_key\\$key is left"
    done
  done
}

# The clients convert through a fake office the converter finds under App Paths.
drive_c="$WINEPREFIX/drive_c"
work="$drive_c/trialdesk-clients"
mkdir -p "$drive_c/Office/program" "$work"
cp "$fake_office" "$drive_c/Office/program/soffice.exe"
printf convert >"$drive_c/Office/program/behaviour.txt"
app_paths='HKCU\Software\Microsoft\Windows\CurrentVersion\App Paths\soffice.exe'
wine reg add "$app_paths" /ve /d 'C:\Office\program\soffice.exe' /f >/dev/null
cp tests/component/scripts/tabulon.vbs tests/component/scripts/tabulon.js "$work/"
printf 'a,b' >"$work/in.csv"

run_clients() {
  for client in tabulon.vbs tabulon.js; do
    rm -f "$work/out.pdf"
    local output
    output="$(cd "$work" && timeout 120 wine cscript //nologo "C:\\trialdesk-clients\\$client" \
      'C:\trialdesk-clients\in.csv' 'C:\trialdesk-clients\out.pdf' </dev/null | tr -d '\r')" ||
      fail "$client: cscript failed"
    if ! diff -u tests/component/scripts/expected.txt <(printf '%s\n' "$output"); then
      fail "$client: unexpected output"
    fi
    [ "$(cat "$work/out.pdf" 2>/dev/null)" = "converted(a,b)" ] || fail "$client: the conversion wrote nothing"
  done
}

check_nothing_left "before installing" "$drive_c/Program Files/Trialdesk" /nonexistent

echo "Installing for every account"
machine_folder="$drive_c/Program Files/Trialdesk"
machine_shortcut="$(winepath -u "$(windows_variable ProgramData)\\Microsoft\\Windows\\Start Menu\\Programs\\Trialdesk.lnk")"
wine "$installer" /S </dev/null || fail "machine: the installer failed"
check_installed machine "$machine_folder" "$machine_shortcut" HKLM
run_clients
uninstall machine "$machine_folder"
check_nothing_left machine "$machine_folder" "$machine_shortcut"

echo "Installing for the current user"
user_folder="$(winepath -u "$(windows_variable LOCALAPPDATA)\\Programs\\Trialdesk")"
user_shortcut="$(winepath -u "$(windows_variable APPDATA)\\Microsoft\\Windows\\Start Menu\\Programs\\Trialdesk.lnk")"
wine "$installer" /S /CurrentUser </dev/null || fail "user: the installer failed"
check_installed user "$user_folder" "$user_shortcut" HKCU
key_exists 'HKLM\Software\Classes\Tabulon.TabulonX' && fail "user: the ProgID is registered for every account"
# The window keeps its texts beside itself where it may write: the uninstaller removes them too.
printf '<?xml version="1.0"?>\n<ConvertFile/>\n' >"$user_folder/Trialdesk.xml"
uninstall user "$user_folder"
check_nothing_left user "$user_folder" "$user_shortcut"

wine reg delete "$app_paths" /f >/dev/null
rm -rf "$work" "$drive_c/Office"
if [ "$failures" -gt 0 ]; then
  echo "The installer checks found $failures failures" >&2
  exit 1
fi
echo "The installer and the script clients passed"
