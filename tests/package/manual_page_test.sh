#!/usr/bin/env bash
# The manual page renders without a warning at 80 columns, in an ASCII and
# in a UTF-8 locale, and names every settings key that SERVER knows.
# Usage: manual_page_test.sh PAGE SERVER
set -euo pipefail
page="$1"
server="$2"
warnings="$(mktemp)"
trap 'rm -f "$warnings"' EXIT

for locale in C C.UTF-8; do
  text="$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" 2>"$warnings")"
  [ ! -s "$warnings" ] || { echo "$page renders with warnings in $locale:"; cat "$warnings"; exit 1; }
done

keys="$("$server" --example-settings | sed -n 's/^\([A-Za-z0-9_]*\) = .*/\1/p')"
[ -n "$keys" ] || { echo "$server --example-settings names no key"; exit 1; }
for key in $keys; do
  # Each key opens an entry of its own, at the entries' indent.
  grep -qE "^ {7}$key( |$)" <<<"$text" || { echo "$page does not name the settings key $key"; exit 1; }
done
echo "$page renders cleanly and names all $(wc -w <<<"$keys") settings keys"
