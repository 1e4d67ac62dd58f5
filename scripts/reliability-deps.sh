#!/usr/bin/env bash
# Installs what the sanitizer builds, the fuzz targets, the failover, admin
# endpoints' and cluster tests need: clang with its sanitizer and libFuzzer
# runtimes, llvm-symbolizer for readable reports, nginx, and prometheus
# (promtool checks the metrics, and a real Prometheus scrapes running
# servers); for the cluster test's hosts, iproute2 (network namespaces),
# vde2 (wirefilter delays a link), curl and openssl. nginx and prometheus
# are installed without starting their services: the tests start their own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh clang-14 libclang-rt-14-dev llvm-14 iproute2 vde2 curl openssl

services=()
for p in nginx prometheus; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || services+=("$p")
done
if [ ${#services[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  # A policy that refuses every service start, for the time of the install.
  policy=/usr/sbin/policy-rc.d
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | "${sudo[@]}" tee "$policy" >/dev/null
    "${sudo[@]}" chmod +x "$policy"
    trap '"${sudo[@]}" rm -f "$policy"' EXIT
  fi
  scripts/deps.sh "${services[@]}"
fi
