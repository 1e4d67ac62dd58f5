#!/usr/bin/env bash
# Installs what `make bench` needs beyond the build, only if missing:
# Debian's nginx (the yardstick, and the static upstream) and wrk (the load
# generator). The benchmark runs nginx with configurations of its own on
# loopback ports.
set -euo pipefail
exec "$(dirname "$0")/deps.sh" nginx wrk
