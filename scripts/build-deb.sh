#!/usr/bin/env bash
# Builds the Debian package golvia-server with dpkg-buildpackage, from a
# copy of the tree's files (the tracked ones and new ones not ignored) in
# OUTDIR, so that the package build's by-products stay out of the tree.
# The .deb (and its debug symbols) land in OUTDIR. The copy's path stays
# the same from one build to the next, and the compiler cache sees paths
# below it as relative: a rebuild takes its objects from the cache, as do
# other builds from copies of the tree (make run's clean clone test).
# Usage: build-deb.sh OUTDIR [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
out="$(realpath -m "$1")"
jobs="${2:-$(nproc)}"

version="$(dpkg-parsechangelog -S Version)"
source_dir="$out/golvia-$version"
rm -rf "$source_dir"
rm -f "$out"/golvia*_"$version"_* "$out"/golvia-server*_"$version"_*
mkdir -p "$source_dir"
git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do
    [ -e "$file" ] && printf '%s\0' "$file"
  done |
  tar --null --files-from=- -cf - | tar -xf - -C "$source_dir"

# debhelper gives the build a home of its own, so the cache is named here.
if command -v ccache >/dev/null; then
  export CCACHE_DIR="${CCACHE_DIR:-$(ccache -k cache_dir)}"
  export CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=true
fi
(cd "$source_dir" && dpkg-buildpackage -b --no-sign -j"$jobs")
# A failed build leaves its copy to be looked at.
rm -rf "$source_dir"
ls "$out"/golvia-server_"$version"_*.deb
