#!/usr/bin/env bash
# make run from a clean clone of the current commit builds the site and
# starts it in demo mode, having built the server alone (no test or
# benchmark program); its live score page then shows the match tables.
# Usage: make_run_test.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
clone="$(mktemp -d)"
run_pid=""
cleanup() {
  # make and the server it started run in their own process group.
  [ -n "$run_pid" ] && kill -- "-$run_pid" 2>/dev/null && wait "$run_pid" 2>/dev/null || true
  rm -rf "$clone"
}
trap cleanup EXIT

git clone --quiet "$source_dir" "$clone/site"
git -C "$clone/site" checkout --quiet --detach "$(git -C "$source_dir" rev-parse HEAD)"

# A compiler cache that sees the clone's paths as relative serves the next
# run of this test from its first.
export CCACHE_BASEDIR="$clone/site" CCACHE_NOHASHDIR=true
setsid make -C "$clone/site" run RUN_FLAGS="--listen 127.0.0.1:0" >"$clone/run.log" 2>&1 &
run_pid=$!
address=""
while kill -0 "$run_pid" 2>/dev/null; do
  address="$(grep -o 'serving on http://127.0.0.1:[0-9]*/' "$clone/run.log" | cut -d' ' -f3)" && break
  sleep 1
done
[ -n "$address" ] || { echo "make run did not reach a listening server:"; tail -40 "$clone/run.log"; exit 1; }

page="$(curl -sf "${address}index.asp" | iconv -f gbk -t utf-8)"
grep -q "id='Tableone'" <<<"$page" || { echo "the live score page shows no match table"; exit 1; }
built="$(find "$clone/site/build/tests" "$clone/site/build/bench" -maxdepth 1 -type f -executable 2>/dev/null || true)"
[ -z "$built" ] || { echo "make run built more than the server:"; echo "$built"; exit 1; }
grep -q 'demo upstream on http://127.0.0.1:[0-9]*/score/' "$clone/run.log" ||
  { echo "the start message does not name the demo upstream"; tail -5 "$clone/run.log"; exit 1; }
echo "make run serves the live score page at $address"
