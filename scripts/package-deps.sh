#!/usr/bin/env bash
# Installs what the Debian package's build and its test need: debhelper
# and dpkg-dev to build it, lintian to check it, man-db to render its
# manual page, systemd for systemd-analyze, logrotate to check its
# rotation, and the build's own packages.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh debhelper dpkg-dev lintian man-db systemd logrotate
