#!/usr/bin/env bash
# Runs the Windows file tests' case for a folder that takes no new file, under Wine: the folder is made
# on the host and marked immutable, which Wine reports to the program as access denied (permissions
# would not stop root). Exits 77 (skipped) where the folder cannot be marked.
set -euo pipefail
tests="$1"
folder="$(mktemp -d)"
trap 'chattr -i "$folder" 2>/dev/null || true; rm -rf "$folder"' EXIT
printf 'old' > "$folder/s.xml"
chattr +i "$folder" 2>/dev/null || exit 77
# Wine's drive Z: is the host's root.
TD_CLOSED_FOLDER="Z:${folder//\//\\}" wine "$tests" --gtest_also_run_disabled_tests \
  --gtest_filter='ClosedFolder.DISABLED_RewritesTheFileInPlaceAndRefusesNewOnes'
