#!/usr/bin/env bash
# Installs what the browser and install tests need: Debian's Chromium (and a CJK font, so
# that screenshots show the pages' Chinese text), Node.js with npm, and the
# test folder's npm packages as locked.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh chromium fonts-wqy-zenhei nodejs curl
# Some builds of nodejs carry npm and conflict with Debian's npm package.
command -v npm >/dev/null || scripts/deps.sh npm
if [ ! -d tests/browser/node_modules ] || [ tests/browser/package-lock.json -nt tests/browser/node_modules ]; then
  (cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
fi
