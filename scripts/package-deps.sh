#!/usr/bin/env bash
# Installs what the Debian package's build and its test need: debhelper
# and dpkg-dev to build it, lintian to check it, adduser (which dpkg -i
# does not fetch) for its postinst, man-db to render its manual page,
# systemd for systemd-analyze, logrotate to check its rotation, curl to
# ask the installed server, and the build's own packages.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh debhelper dpkg-dev lintian adduser man-db systemd logrotate curl
