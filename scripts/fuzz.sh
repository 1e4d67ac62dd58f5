#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a set time, all at once, each
# over its corpus in fuzz/corpus/, searching at random. An input that fails
# a target is kept in BUILD/fuzz-findings/: it joins fuzz/corpus/NAME/ in
# the commit that fixes what it found, so that every later test run replays
# it. New inputs that fail nothing stay in scratch folders (to add a few to
# a corpus, merge them with -merge=1 and keep the corpus small).
#   scripts/fuzz.sh BUILD SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1" seconds="$2"

runs=()
for target in "$build"/fuzz/fuzz_*; do
  name="${target##*/fuzz_}"
  fuzz/run_fuzz.sh "$target" "fuzz/corpus/$name" "$seconds" "$build/fuzz-findings" >"$build/fuzz-$name.log" 2>&1 &
  runs+=("$!:$name")
done
status=0
for run in "${runs[@]}"; do
  name="${run#*:}"
  if wait "${run%%:*}"; then result=clean; else result=FAILED; status=1; fi
  tried="$(awk '/stat::number_of_executed_units/ {print $2}' "$build/fuzz-$name.log")"
  echo "fuzz_$name: $result, ${tried:-0} inputs tried in ${seconds} s (log $build/fuzz-$name.log)"
done
if [ "$status" -ne 0 ]; then
  echo "inputs that failed are in $build/fuzz-findings/: add each to fuzz/corpus/NAME/ with its fix"
fi
exit "$status"
