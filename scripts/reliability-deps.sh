#!/usr/bin/env bash
# Installs what the sanitizer builds, the fuzz targets and the failover
# test need: clang with its sanitizer and libFuzzer runtimes, llvm-symbolizer
# for readable reports, and nginx. nginx is installed without starting its
# service: the failover test starts its own on a loopback port.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh clang-14 libclang-rt-14-dev llvm-14

if ! dpkg-query -W -f='${Status}' nginx 2>/dev/null | grep -q 'install ok installed'; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A policy that refuses every service start, for the time of the install.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod +x "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
  fi
  scripts/deps.sh nginx
fi
