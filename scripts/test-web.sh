#!/usr/bin/env bash
# The web build's test: builds build/web/ (scripts/build-web.sh), then plays
# the page in Debian's Chromium driven by playwright-core (web/test-web.mjs):
# the title, a game started with Z, the character walking, the sound, the
# pause and focus rules, the keys, the cheat file, Esc, records the storage
# refuses, a network that never answers, the page opened from the disk,
# screenshots (kept in build/web-test/), and a replay into the second
# phase run in the page,
# whose trace must equal the desktop program's --headless --replay trace
# line for line, and whose last frame on the canvas must equal the desktop's
# --screenshot pixel for pixel, and a record the desktop shares with
# --share, which the page must play as the desktop's trace of it. Exits
# non-zero when anything fails.
#
# Installs what is missing: chromium and npm with apt-get (through sudo when
# not root), playwright-core with npm from web/package-lock.json.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${HB_JOBS:-$(nproc)}"

apt_install() { ./scripts/install-packages.sh "$@"; }

echo "== The web build"
./scripts/build-web.sh

missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  apt_install "${missing[@]}"
fi

if [[ ! -f web/node_modules/playwright-core/package.json ||
      web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  echo "== playwright-core from web/package-lock.json"
  (cd web && npm ci --no-audit --no-fund)
fi

echo "== The desktop program, for its replay trace"
./scripts/setup.sh
desktop="$root/build/web-work/desktop"
# RelWithDebInfo, as scripts/test.sh builds it: GCC 12 at -O3 (Release) sees
# a false overlap in a string copy and stops the build under -Werror.
cmake -S "$root" -B "$desktop" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF >/dev/null
cmake --build "$desktop" -j "$jobs" --target highway-borvale

out="$root/build/web-test"
rm -rf "$out"
mkdir -p "$out/desktop-run"

echo "== The web build's double writer against the host library's"
g++ -std=c++20 -O2 -ffp-contract=off -Wall -Wextra -Werror -I"$root/src" \
  web/check_shortest_double.cpp -o "$out/check_shortest_double"
"$out/check_shortest_double"

echo "== The web build's memcpy, memset and memcmp against the host library's"
g++ -std=c++20 -O2 -fno-builtin -fno-tree-loop-distribute-patterns -Wall -Wextra -Werror -I"$root/src" \
  web/check_word_memory.cpp -o "$out/check_word_memory"
"$out/check_word_memory"

# Run where no Cheat.dat lies, as the page's folder has none.
(cd "$out/desktop-run" &&
  "$desktop/highway-borvale" --headless --replay "$root/web/phase2.replay" --trace "$out/desktop-phase2.jsonl" \
    --screenshot "$out/desktop-phase2.png")

# A record of the desktop's own, shared as a link (--share) for the page
# to open, and the desktop's trace of its replay, which the page's must
# follow: the first phase played through (web/phase2.replay), then the
# second walked up and down the road until no life is left.
share="$out/desktop-share"
rm -rf "$share"
mkdir -p "$share"
{
  cat web/phase2.replay
  for _ in $(seq 12); do printf '180 U\n180 D\n'; done
} >"$share/over.replay"
(cd "$out/desktop-run" &&
  "$desktop/highway-borvale" --headless --replay "$share/over.replay" --records "$share/records")
"$desktop/highway-borvale" --share 1 --records "$share/records" --page http://127.0.0.1/index.html >"$share/link.txt"
(cd "$out/desktop-run" &&
  "$desktop/highway-borvale" --headless --replay "$(ls "$share"/records/*.replay)" --trace "$share/trace.jsonl")

echo "== The page in Chromium"
node web/test-web.mjs --dir "$root/build/web" --out "$out" \
  --replay "$root/web/phase2.replay" --desktop-trace "$out/desktop-phase2.jsonl" \
  --desktop-shot "$out/desktop-phase2.png" --share-link "$share/link.txt" --share-trace "$share/trace.jsonl"

echo "== The page's records, verified by the desktop program"
[[ -s "$out/web-records/records.txt" ]] || { echo "the page kept no records table" >&2; exit 1; }
"$desktop/highway-borvale" --verify --records "$out/web-records"
