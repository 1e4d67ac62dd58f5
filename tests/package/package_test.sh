#!/usr/bin/env bash
# The Debian package, built from the tree as `make deb` builds it, passes
# lintian and installs on this machine: the installed server, run as the
# system user golvia with the installed settings and --demo, serves the
# live score page and the installed assets; a local change to the settings
# file survives a reinstall; the unit passes systemd-analyze; and a purge
# removes the package's files and settings but keeps the logs. The test
# installs system-wide, so it runs as root, one at a time on the machine,
# and leaves the machine as it found it.
# Usage: package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir="$1"
out="$2/package"
[ "$(id -u)" -eq 0 ] || { echo "the package test installs system-wide: it runs as root only"; exit 77; }

mkdir -p "$out" /run/lock
exec 9>/run/lock/golvia-package-test.lock
flock 9

# A run that was killed left its installation behind, with this mark.
mark=/var/lib/golvia-package-test.installed
package_state() { dpkg-query -W -f='${db:Status-Status}' golvia-server 2>/dev/null || true; }
if [ "$(package_state)" != "" ] && [ "$(package_state)" != "not-installed" ] && [ ! -e "$mark" ]; then
  echo "golvia-server is installed on this machine, and this test would purge it: remove it first"
  exit 1
fi

# dpkg, waiting while another install holds its lock.
run_dpkg() {
  for _ in $(seq 300); do
    DEBIAN_FRONTEND=noninteractive dpkg "$@" </dev/null >"$out/dpkg.log" 2>&1 && return 0
    grep -q 'frontend lock' "$out/dpkg.log" || { cat "$out/dpkg.log"; return 1; }
    sleep 1
  done
  cat "$out/dpkg.log"
  return 1
}

# What the machine held before the first install; a killed run wrote it
# in its mark.
user_was_there=false
logs_were_there=false
if [ -e "$mark" ]; then
  . "$mark"
else
  getent passwd golvia >/dev/null && user_was_there=true
  [ -e /var/log/golvia ] && logs_were_there=true
fi
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null || true
  if [ -e "$mark" ]; then
    run_dpkg --purge golvia-server || true
    $logs_were_there || rm -rf /var/log/golvia
    $user_was_there || { userdel golvia 2>/dev/null; groupdel golvia 2>/dev/null; } || true
    rm -f "$mark"
  fi
}
trap cleanup EXIT
fail() {
  echo "$*"
  exit 1
}

# ---------------------------------------------------------------- build and check
"$source_dir/scripts/build-deb.sh" "$out" >"$out/build.log" 2>&1 ||
  { tail -40 "$out/build.log"; fail "the package does not build"; }
deb="$(ls "$out"/golvia-server_*_*.deb)"
lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1 || { cat "$out/lintian.log"; fail "lintian refuses the package"; }

# ---------------------------------------------------------------- install
printf 'user_was_there=%s\nlogs_were_there=%s\n' "$user_was_there" "$logs_were_there" >"$mark"
run_dpkg --install "$deb" || fail "the package does not install"
examples=/usr/share/doc/golvia-server/examples
for file in /usr/sbin/golvia-server /usr/share/golvia/site/js/top_g.js /etc/golvia/golvia.toml \
            /lib/systemd/system/golvia@.service /etc/logrotate.d/golvia /usr/share/man/man8/golvia-server.8.gz; do
  [ -e "$file" ] || fail "missing after the install: $file"
done
for example in "$source_dir"/deploy/nginx/* "$source_dir"/deploy/prometheus/*; do
  [ ! -e "$example" ] || [ -e "$examples/${example#"$source_dir"/deploy/}" ] ||
    fail "the examples lack ${example#"$source_dir"/}"
done
dpkg-query -W -f='${Conffiles}\n' golvia-server | grep -q '^ /etc/golvia/golvia.toml ' ||
  fail "the settings file is not a conffile"
[ "$(getent passwd golvia | cut -d: -f7)" = /usr/sbin/nologin ] || fail "no system user golvia without a shell"
[ "$(stat -c %U /var/log/golvia)" = golvia ] || fail "/var/log/golvia does not belong to golvia"
[ "$(/usr/sbin/golvia-server --version)" = "golvia-server $(dpkg-query -W -f='${Version}' golvia-server)" ] ||
  fail "the package's version is not the server's: $(/usr/sbin/golvia-server --version)"
[ "$(/usr/sbin/golvia-server --check-config /etc/golvia/golvia.toml)" = "settings OK" ] ||
  fail "the installed server does not take the installed settings"

"$source_dir/tests/package/manual_page_test.sh" /usr/share/man/man8/golvia-server.8.gz /usr/sbin/golvia-server
zcat /usr/share/man/man8/golvia-server.8.gz | cmp -s - <(/usr/sbin/golvia-server --man) ||
  fail "the installed manual page is not the one the installed server prints"

# ---------------------------------------------------------------- a local change survives a reinstall
sed -i "s|^access_log = .*|access_log = 'file:/var/log/golvia/access.log'|" /etc/golvia/golvia.toml
grep -qx "access_log = 'file:/var/log/golvia/access.log'" /etc/golvia/golvia.toml || fail "no access_log line to change"
run_dpkg --install "$deb" || fail "the package does not install again"
grep -qx "access_log = 'file:/var/log/golvia/access.log'" /etc/golvia/golvia.toml ||
  fail "a reinstall lost the local change to /etc/golvia/golvia.toml"

# ---------------------------------------------------------------- the installed server as golvia
setpriv --reuid=golvia --regid=golvia --init-groups \
  /usr/sbin/golvia-server --config /etc/golvia/golvia.toml --demo --listen 127.0.0.1:0 >"$out/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 300); do
  grep -q 'serving on' "$out/server.log" && break
  sleep 0.1
done
address="$(sed -n 's|.*serving on \(http://127.0.0.1:[0-9]*/\).*|\1|p' "$out/server.log")"
[ -n "$address" ] ||
  { cat "$out/server.log"; fail "the installed server did not start as golvia"; }
[ "$(ps -o user= -p "$server_pid")" = golvia ] || fail "the server does not run as golvia"
curl -sf "${address}index.asp" | iconv -f gbk -t utf-8 | grep -q "id='Tableone'" ||
  fail "the installed server's live score page shows no match table"
curl -sf "${address}js/top_g.js" | cmp -s - /usr/share/golvia/site/js/top_g.js ||
  fail "the installed server does not serve the installed assets"
kill "$server_pid" && wait "$server_pid" || fail "the installed server did not stop cleanly"
server_pid=""
grep -q '"GET /index.asp HTTP/1.1" 200 ' /var/log/golvia/access.log || fail "golvia wrote no access log"
[ "$(stat -c %U /var/log/golvia/access.log)" = golvia ] || fail "the access log does not belong to golvia"
logrotate --debug /etc/logrotate.d/golvia >"$out/logrotate.log" 2>&1 && ! grep -q '^error' "$out/logrotate.log" ||
  { cat "$out/logrotate.log"; fail "logrotate refuses the rotation of the logs"; }

# ---------------------------------------------------------------- the unit
unit=/lib/systemd/system/golvia@.service
# verify passes a unit with an unknown key, and only warns of it.
verdict="$(systemd-analyze verify "$unit" 2>&1)" && [ -z "$verdict" ] ||
  fail "systemd-analyze verify finds fault with the unit: $verdict"
# Offline: the unit file as it lies, whether or not systemd runs here. The
# threshold counts tenths of the exposure level that the report shows.
systemd-analyze security --offline=yes --threshold=30 "$unit" >"$out/security.log" 2>&1 ||
  { cat "$out/security.log"; fail "the unit's exposure is above 3.0"; }
grep 'Overall exposure' "$out/security.log"

# ---------------------------------------------------------------- purge
run_dpkg --purge golvia-server || fail "the package does not purge"
for gone in /usr/sbin/golvia-server /usr/share/golvia /etc/golvia /lib/systemd/system/golvia@.service; do
  [ ! -e "$gone" ] || fail "$gone is left after the purge"
done
[ -s /var/log/golvia/access.log ] || fail "the purge removed the logs"
echo "the package builds, passes lintian, installs, serves as golvia, keeps its settings and purges"
