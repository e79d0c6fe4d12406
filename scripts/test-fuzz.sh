#!/usr/bin/env bash
# The fuzz stage: builds the libFuzzer targets (clang, ASan+UBSan, warnings as errors) and runs each for
# a while on its kept corpus, so that neither the targets nor their build can rot unseen. What the run
# finds worth keeping goes to a scratch folder, not into the tree; a finding fails the stage and leaves
# its input in the scratch folder, which is named.
#   scripts/test-fuzz.sh [SECONDS]   how long each target runs (60 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

export CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_C_COMPILER_LAUNCHER=ccache
cmake --preset fuzz
cmake --build --preset fuzz

for fuzzer in build/fuzz/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer" _fuzzer)
  scratch=$(mktemp -d)
  options=(-max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$scratch/")
  # A target without a dictionary of its own takes its family's (xml_paths: xml's).
  for dict in "fuzz/$name.dict" "fuzz/${name%%_*}.dict"; do
    if [ -f "$dict" ]; then
      options+=(-dict="$dict")
      break
    fi
  done
  echo "== $name: $seconds s on fuzz/corpus/$name"
  if ! "$fuzzer" "${options[@]}" "$scratch" "fuzz/corpus/$name" 2>"$scratch/log"; then
    tail -n 40 "$scratch/log" >&2
    echo "test-fuzz: $name found a fault; its input is in $scratch" >&2
    exit 1
  fi
  grep -E '^stat::(number_of_executed_units|peak_rss_mb)' "$scratch/log" || true
  rm -rf "$scratch"
done
