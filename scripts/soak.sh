#!/usr/bin/env bash
# The long runs of the reliability tests: a mixed load with upstream faults
# while the server's memory is watched, and instances killed and restarted
# behind nginx, each for a set time.
#   scripts/soak.sh BUILD SECONDS
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1" seconds="$2"
GOLVIA_SOAK_SECONDS="$seconds" "$build/tests/test_reliability" --gtest_filter='soak.*' --gtest_color=no
