#!/bin/sh
# Runs a fuzz target for a number of seconds over its corpus. Inputs that it
# finds new go to a scratch folder, not into the corpus in the repository;
# an input that makes it fail is kept in the findings folder.
#   run_fuzz.sh TARGET CORPUS SECONDS FINDINGS [more libFuzzer flags]
set -eu
target="$1" corpus="$2" seconds="$3" findings="$4"
shift 4
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/$(basename "$target")-" "$@" "$scratch" "$corpus"
