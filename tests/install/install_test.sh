#!/usr/bin/env bash
# make install puts the server, its libraries, the site assets, the manual
# page and an example settings file under the prefix; the installed server
# starts from that settings file alone and serves the installed assets.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build="$1"
prefix="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/golvia-server lib/golvia/libplatform.so lib/golvia/libkerbix.so lib/golvia/libgolvia.so \
            share/man/man8/golvia-server.8 share/golvia/site/js/style.css share/golvia/site/js/top_g.js share/golvia/site/images/top.jpg \
            etc/golvia/golvia.toml.example; do
  [ -e "$prefix/$file" ] || { echo "missing after install: $file"; exit 1; }
done
grep -qx "docroot = \"$prefix/share/golvia/site\"" "$prefix/etc/golvia/golvia.toml.example" ||
  { echo "the example settings do not name the installed site assets"; exit 1; }

[ "$("$prefix/bin/golvia-server" --check-config "$prefix/etc/golvia/golvia.toml.example")" = "settings OK" ] ||
  { echo "the installed server does not accept its example settings"; exit 1; }

# Starts the installed server with FLAGS on a free port (the example
# listens on the default one) and checks that it serves the installed
# assets.
serves_installed_assets() {
  "$prefix/bin/golvia-server" "$@" --listen 127.0.0.1:0 >"$prefix/out.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 100); do
    grep -q 'serving on' "$prefix/out.log" && break
    sleep 0.1
  done
  address="$(sed -n 's|.*serving on \(http://127.0.0.1:[0-9]*/\).*|\1|p' "$prefix/out.log")"
  [ -n "$address" ] ||
    { echo "the installed server did not start:"; cat "$prefix/out.log"; exit 1; }
  curl -sf "${address}js/top_g.js" | cmp -s - "$prefix/share/golvia/site/js/top_g.js" ||
    { echo "the installed server ($*) does not serve the installed assets"; exit 1; }
  kill "$server_pid" && wait "$server_pid" || true
  server_pid=""
}

serves_installed_assets --config "$prefix/etc/golvia/golvia.toml.example"
# Without a docroot setting too: an installed asset that differs from the
# source tree's shows which folder is served.
echo "// installed" >>"$prefix/share/golvia/site/js/top_g.js"
serves_installed_assets
echo "installed server and assets work"
