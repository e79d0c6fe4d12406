#!/usr/bin/env bash
# Sets up everything, builds, and runs the program's main job: the inspector on a sample settings
# document (how the reader sees it, then a resave with the standard options).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset debug >/dev/null
cmake --build --preset debug

tool=build/debug/tools/xmltool
sample=samples/settings.xml
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "== How the reader sees $sample =="
"$tool" dump "$sample"
echo
echo "== Values after preparation =="
"$tool" dump --prepared "$sample"
echo
echo "== $sample saved again with the standard options =="
"$tool" resave "$sample" "$out/settings.xml"
cat "$out/settings.xml"
