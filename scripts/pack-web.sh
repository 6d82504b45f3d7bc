#!/usr/bin/env bash
# Packs the web zip of a release from build/web (scripts/build-web.sh builds
# it): the page folder highway-borvale/, as built, and HOSTING.txt, which
# tells a host what the page needs (its size measured on this build).
#
#   SOURCE_DATE_EPOCH=SECONDS scripts/pack-web.sh VERSION ZIP
#
# Every file in the zip carries the time SOURCE_DATE_EPOCH (scripts/release.sh
# sets the release's date), in the order of the names and without the
# extra fields that would hold the packing machine's own times and owners,
# so that the same source packs the same zip in any folder.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[[ $# -eq 2 ]] || { echo "usage: SOURCE_DATE_EPOCH=SECONDS pack-web.sh VERSION ZIP" >&2; exit 2; }
[[ -n "${SOURCE_DATE_EPOCH:-}" ]] || { echo "pack-web.sh: SOURCE_DATE_EPOCH is not set" >&2; exit 2; }
[[ -f build/web/index.html ]] || { echo "pack-web.sh: build/web is not built (scripts/build-web.sh)" >&2; exit 1; }
version=$1
zip="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"

pack="$root/build/web-pack"
rm -rf "$pack"
mkdir -p "$pack"
cp -R build/web "$pack/highway-borvale"
# What the page needs from its server, measured on this build.
start_files=("$pack"/highway-borvale/index.html "$pack"/highway-borvale/*.css "$pack"/highway-borvale/*.js
  "$pack"/highway-borvale/*.wasm)
start_bytes=0
start_gzip=0
for f in "${start_files[@]}"; do
  start_bytes=$((start_bytes + $(stat -c %s "$f")))
  start_gzip=$((start_gzip + $(gzip -9 -c "$f" | wc -c)))
done
# The page has no inline script or style: the policy allows its own files
# and nothing else.
csp="default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self'; connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'self'"
{
  sed -e "s/@VERSION@/$version/g" \
    -e "s/@START_BYTES@/$start_bytes/" -e "s/@START_MB@/$(awk -v b="$start_bytes" 'BEGIN { printf "%.1f", b / 1e6 }')/" \
    -e "s/@START_GZIP@/$start_gzip/" -e "s/@START_GZIP_KB@/$(((start_gzip + 500) / 1000))/" \
    -e "s|@CSP@|$csp|" data/release/web-hosting.txt.in
  # The font's license, word for word from the font's own package.
  awk '/^License: OFL-1.1/ { on = 1; next } on && /^$/ { exit } on' /usr/share/doc/fonts-courier-prime/copyright |
    sed -e 's/^ //' -e 's/^\.$//'
} >"$pack/HOSTING.txt"

# The same modes whatever the packer's umask.
find "$pack" -type d -exec chmod 755 {} +
find "$pack" -type f -exec chmod 644 {} +
find "$pack" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$zip"
(cd "$pack" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | TZ=UTC zip -q -X -9 -D "$zip" -@)
rm -rf "$pack"
