#!/bin/sh
# CTest runs each browser test file through this. Without a Chromium to
# drive the test is skipped (status 77) with a message saying so; anything
# else missing is a failure.
test_file="$1"
if [ -z "$CHROMIUM" ]; then
  CHROMIUM="$(command -v chromium || command -v chromium-browser)"
fi
if [ -z "$CHROMIUM" ] || [ ! -x "$CHROMIUM" ]; then
  echo "SKIPPED $test_file: no chromium on this machine (scripts/browser-deps.sh installs it)"
  exit 77
fi
export CHROMIUM
exec node --test "$test_file"
