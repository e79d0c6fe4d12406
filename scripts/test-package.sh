#!/usr/bin/env bash
# Builds Trialdesk as a packager or a user without the presets would, and checks what it installs:
#   1. a plain Release build (warnings are not errors there) with its tests;
#   2. an install into a staging folder, and the example consumer built against it with CMake and with
#      pkg-config, never against the source tree;
#   3. the Debian packages: checked by lintian (no error, no warning), the development package installed
#      and used without the program, then all installed with apt, the tools and the window run from
#      the installed paths for a user with no registration of their own (the window's texts must
#      survive a restart), then purged; nothing may be left behind.
# Needs root (or sudo) for apt. Reuses the compiler cache, so a second run mostly links.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=build/package
stage=$PWD/build/package-stage
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 -y -q "$@"; }
fail() { echo "test-package: $*" >&2; exit 1; }
step() { echo "== $* ($(date -u +%T))"; }
started=$SECONDS

export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache

step "Plain Release build with tests"
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build $build --parallel 2
# The conversions through LibreOffice run in the ASan build already.
ctest --test-dir $build --label-exclude conversion --parallel 2 --output-on-failure

step "Staging install and the example consumer"
rm -rf "$stage" build/package-example
cmake --install $build --prefix "$stage" >/dev/null
[ ! -e "$stage/etc" ] || fail "a plain install wrote the system registration"
cmake -S examples -B build/package-example -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$stage" >/dev/null
cmake --build build/package-example
if grep -qE -- "(-I|-isystem )$root/?( |$)" build/package-example/CMakeFiles/settings_report.dir/flags.make; then
  fail "the example was compiled against the source tree"
fi
work=$(mktemp -d)
installed=0
cleanup() {  # a failed check must not leave the packages installed
  [ $installed -eq 0 ] || apt_get remove --purge trialdesk trialdesk-dev trialdesk-runtime >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
printf '<ConvertFile Source="/data/Book.xlsx" Dest="/data/Book.pdf"/>\n' >"$work/Trialdesk.xml"
check_report() {  # program: runs the example on the fixture and checks the report it wrote
  rm -f "$work/report.xml"
  [ "$("$1" "$work/Trialdesk.xml" "$work/report.xml")" = "Source: /data/Book.xlsx" ] || fail "$1: wrong output"
  grep -qF '<Conversion Source="/data/Book.xlsx" />' "$work/report.xml" || fail "$1: wrong report"
}
check_report build/package-example/settings_report
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' $build/CMakeCache.txt)
c++ -std=c++20 -O1 -o "$work/settings_report_pc" examples/settings_report.cpp \
  $(PKG_CONFIG_PATH="$stage/$libdir/pkgconfig" pkg-config --define-variable=prefix="$stage" --cflags --libs trialdesk)
check_report "$work/settings_report_pc"
# Our folders are reachable only under the trialdesk/ prefix.
printf '#include "xml/xXML.h"\n' >"$work/bare.cpp"
if c++ -std=c++20 -fsyntax-only -I"$stage/include" "$work/bare.cpp" 2>/dev/null; then
  fail "a bare \"xml/xXML.h\" resolves in the installed headers"
fi
[ -z "$(find "$stage/include" -path '*/detail/*')" ] || fail "internal headers were installed"
# Every installed header compiles on its own: none leans on one that is not installed.
cflags=$(PKG_CONFIG_PATH="$stage/$libdir/pkgconfig" pkg-config --define-variable=prefix="$stage" --cflags trialdesk)
while IFS= read -r header; do
  printf '#include <%s>\n' "${header#"$stage/include/"}" >"$work/alone.cpp"
  # shellcheck disable=SC2086 # the flags are words
  c++ -std=c++20 -fsyntax-only $cflags "$work/alone.cpp" || fail "${header#"$stage/include/"} does not compile alone"
done < <(find "$stage/include/trialdesk" -name '*.h' | sort)
# A program built with the address sanitizer against the release library: whatever its flags, it must
# allocate nodes as the library frees them (LeakSanitizer and ASan report any disagreement).
c++ -std=c++20 -g -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer \
  -o "$work/sanitized_consumer" tests/package/sanitized_consumer.cpp \
  $(PKG_CONFIG_PATH="$stage/$libdir/pkgconfig" pkg-config --define-variable=prefix="$stage" --cflags --libs trialdesk)
"$work/sanitized_consumer" || fail "the sanitized program reported an error"

step "Debian packages"
(cd $build && cpack -G DEB >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' $build/CMakeCache.txt)
arch=$(dpkg --print-architecture)
program_deb=$build/trialdesk_${version}_$arch.deb
runtime_deb=$build/trialdesk-runtime_${version}_$arch.deb
dev_deb=$build/trialdesk-dev_${version}_$arch.deb
[ -f "$program_deb" ] && [ -f "$runtime_deb" ] && [ -f "$dev_deb" ] || fail "cpack made no packages"
private=/usr/$libdir/trialdesk

step "lintian"
# Tags lintian may only show for packages built outside Debian's archive are overridden in the
# packages themselves (usr/share/lintian/overrides), each with its reason.
lintian --fail-on error,warning --no-tag-display-limit "$program_deb" "$runtime_deb" "$dev_deb" ||
  fail "lintian found errors or warnings"

leftovers() {  # what a removed Trialdesk must not leave
  local found=0
  for path in /etc/trialdesk $private /usr/bin/trialdesk /usr/include/trialdesk \
    /usr/$libdir/cmake/Trialdesk /usr/share/applications/trialdesk.desktop /usr/share/doc/trialdesk \
    /usr/share/man/man1/xmltool.1.gz; do
    [ ! -e "$path" ] || { echo "left behind: $path" >&2; found=1; }
  done
  return $found
}
apt_get remove --purge trialdesk trialdesk-dev trialdesk-runtime >/dev/null 2>&1 || true
leftovers || fail "a Trialdesk not installed by its package is in the way"

step "The development package alone"
installed=1
apt_get install "./$runtime_deb" "./$dev_deb" >/dev/null
! dpkg -s trialdesk >/dev/null 2>&1 || fail "the development package pulled in the program"
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances trialdesk-dev | grep -E '^\w' | sort -u)
if grep -qE '^(libqt6|qt6-|libreoffice|python3)' <<<"$closure"; then
  fail "the development package depends on Qt, the office or Python: $(grep -E '^(libqt6|qt6-|libreoffice|python3)' <<<"$closure" | tr '\n' ' ')"
fi
rm -rf build/package-example-usr
cmake -S examples -B build/package-example-usr -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/package-example-usr >/dev/null
check_report build/package-example-usr/settings_report
c++ -std=c++20 -O1 -o "$work/settings_report_usr_pc" examples/settings_report.cpp $(pkg-config --cflags --libs trialdesk)
check_report "$work/settings_report_usr_pc"

step "The program package"
apt_get install "./$program_deb" >/dev/null
man -P cat xmltool 2>/dev/null | grep -q "xmltool" || fail "man xmltool"
for program in trialdesk xmltool regsvr tabulon; do
  /usr/bin/$program --help | grep -q "^Usage: $program" || fail "$program --help"
done
[ -f /usr/share/doc/trialdesk/README.md ] || fail "no README in /usr/share/doc/trialdesk"
mkdir -p "$work/home/.local/share"
[ "$(/usr/bin/xmltool get "$work/Trialdesk.xml" ConvertFile Dest)" = "/data/Book.pdf" ] || fail "xmltool"
clsid="{27C951A1-D559-426C-B6FC-E1F63703C16E}"
grep -qx "InprocServer32=$private/Tabulon.dll" "/etc/trialdesk/com/classes/$clsid" ||
  fail "system registration"
[ -x $private/tabulon-office ] || fail "the office helper beside the converter"
# A user with a fresh home and no registration of their own.
as_new_user=(env -u XDG_DATA_HOME -u TRIALDESK_COM_CLASSES -u TRIALDESK_COM_SYSTEM_CLASSES HOME="$work/home")
user_classes=$work/home/.local/share/trialdesk/com/classes
"${as_new_user[@]}" /usr/bin/regsvr --clsid "$clsid" $private/Tabulon.dll >/dev/null
[ -f "$user_classes/$clsid" ] || fail "regsvr --clsid wrote no entry"
"${as_new_user[@]}" /usr/bin/regsvr -u --clsid "$clsid" >/dev/null
[ ! -e "$work/home/.local/share/trialdesk" ] || fail "regsvr -u --clsid left folders behind"
if [ -x /usr/bin/tabulon ]; then  # creates the converter through the system entry; no office starts
  "${as_new_user[@]}" /usr/bin/tabulon convert "$work/missing.xlsx" "$work/out.pdf" 2>"$work/tabulon.err" || true
  grep -qF "Source file not found" "$work/tabulon.err" || { cat "$work/tabulon.err" >&2; fail "tabulon"; }
fi
# The window, for a user with no registration of their own: the start-up conversion creates the
# converter through the system-wide entry (it is not beside the program), then reports the missing
# test workbook in a message box that stays open. Running and holding the converter is the check.
"${as_new_user[@]}" QT_QPA_PLATFORM=offscreen /usr/bin/trialdesk >"$work/window.log" 2>&1 &
window=$!
for _ in $(seq 1 40); do
  grep -q "$private/Tabulon.dll" /proc/$window/maps 2>/dev/null && break
  kill -0 $window 2>/dev/null || break
  sleep 0.5
done
loaded=0
grep -q "$private/Tabulon.dll" /proc/$window/maps 2>/dev/null && loaded=1
kill $window 2>/dev/null || { cat "$work/window.log" >&2; fail "the window did not keep running"; }
wait $window 2>/dev/null || true
[ $loaded -eq 1 ] || { cat "$work/window.log" >&2; fail "the window did not load the registered converter"; }

step "The installed window remembers an edited text"
scripts/check-installed-window.sh

# The README's removal: a plain remove first, then the purge that works whatever remove left.
apt_get remove trialdesk trialdesk-dev >/dev/null
$sudo dpkg --purge trialdesk trialdesk-dev trialdesk-runtime >/dev/null 2>&1
installed=0
dpkg -L trialdesk >/dev/null 2>&1 && fail "dpkg still lists trialdesk"
leftovers || fail "removing the packages left files behind"
echo "test-package: all checks passed in $((SECONDS - started)) s"
