#!/bin/sh
# Runs a fuzz target over its corpus, then searches for a number of seconds.
# Given a seed (as the tests run it), every input of the corpus is first
# replayed on its own and the search then starts from that seed, so that
# one run finds what the run before it found; without one (`make fuzz`)
# the search is random. Inputs the search finds new go to a scratch folder,
# not into the corpus in the repository; an input that makes the target
# fail is kept in the findings folder, to join the corpus with its fix.
#   run_fuzz.sh TARGET CORPUS SECONDS FINDINGS [SEED]
set -eu
target="$1" corpus="$2" seconds="$3" findings="$4" seed="${5:-}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"
artifacts="$findings/$(basename "$target")-"
if [ -n "$seed" ]; then
  "$target" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts" "$corpus"/*
  set -- -seed="$seed" -reload=0
else
  set --
fi
"$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts" "$@" "$scratch" "$corpus"
