#!/usr/bin/env bash
# The scrape configuration and alert rules of deploy/prometheus/ as
# promtool reads them, and the rules' unit tests beside this script.
# Exits 77 (skipped) without promtool (scripts/reliability-deps.sh
# installs it).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
deploy="$here/../../deploy/prometheus"
command -v promtool >/dev/null || { echo "no promtool on this machine"; exit 77; }
promtool check config "$deploy/prometheus.yml"
promtool check rules "$deploy/golvia_rules.yml"
promtool test rules "$here/golvia_rules_test.yml"
