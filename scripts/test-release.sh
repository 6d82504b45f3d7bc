#!/usr/bin/env bash
# The test of the packages for players: makes them (scripts/release.sh) and
# checks each against the Linux build BUILD_DIR (scripts/test.sh's):
#   - dist/ holds the three packages of the project's version and their
#     SHA256SUMS, which verify;
#   - the Windows zip holds the program and README.txt, which carries the
#     licence notices of what is linked in; the program is a 64-bit window
#     program that needs only Windows' own DLLs, with the game's icon (16
#     to 256 pixels) and version among its resources; under Wine it prints the
#     version, and plays the release test's set of headless runs
#     (tests/release/play_set.sh: long replays with pauses, focus losses and
#     F1, with and without Cheat.dat, the autopilot for 60000 intervals,
#     soaks, a records folder, the exported assets, names with accents in
#     the command line, the working folder and the user's folder, --help)
#     to the very same traces, frames, records, files and words as the
#     Linux build;
#   - the Windows window opens under Wine on Xvfb, Z starts a game, M is
#     remembered in a user's folder "José", Esc ends it with status 0, and
#     its recording replays on Linux to the same trace
#     (tests/release/wine_window.sh);
#   - the Debian package has no lintian error, holds the install layout,
#     and its program, unpacked into a temporary root, plays a replay to
#     the Linux build's trace;
#   - the web zip holds build/web as built and HOSTING.txt, and the page
#     served as that text says, from a sub-path, runs in Chromium without a
#     policy violation (tests/release/web_hosting.mjs); the same source,
#     copied to another folder, builds and packs the very same web zip.
#
#   scripts/test-release.sh BUILD_DIR
# Wine runs in a prefix of this run's own, build/release-test/wine, whose
# wineserver is ended at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
[[ $# -eq 1 && -x "$1/highway-borvale" ]] || { echo "usage: test-release.sh BUILD_DIR (a built tree)" >&2; exit 2; }
linux_game="$(cd "$1" && pwd)/highway-borvale"

failures=0
say() { echo "test-release: $*"; }
fail() {
  echo "test-release: FAIL: $*" >&2
  failures=$((failures + 1))
}

./scripts/install-packages.sh wine wine64 xvfb xdotool x11-utils imagemagick icoutils lintian unzip
# Chromium and npm as scripts/test-web.sh has them (a node of another
# origin may bring its own npm).
missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then ./scripts/install-packages.sh "${missing[@]}"; fi
./scripts/release.sh

# shellcheck source=/dev/null
. "$root/build/package/generated/data/release.env"
version="$HB_VERSION"
work="$root/build/release-test"
rm -rf "$work"
mkdir -p "$work"

export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEARCH=win64
# No Mono or Gecko to offer: nothing here needs them.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
cleanup() { wineserver -k 2>/dev/null || true; }
trap cleanup EXIT

# --- dist/ ----------------------------------------------------------------------
deb_name="highway-borvale_${version}_$(dpkg --print-architecture).deb"
win_zip="highway-borvale-$version-windows-x86_64.zip"
web_zip="highway-borvale-$version-web.zip"
expected="$(printf '%s\n' SHA256SUMS "$deb_name" "$web_zip" "$win_zip" | LC_ALL=C sort)"
[[ "$(cd dist && ls | LC_ALL=C sort)" == "$expected" ]] || fail "dist/ holds $(cd dist && ls | tr '\n' ' '), not $(tr '\n' ' ' <<<"$expected")"
(cd dist && sha256sum --quiet -c SHA256SUMS) || fail "dist/SHA256SUMS does not verify"
say "dist/: the three packages of version $version, and SHA256SUMS verifies"

# --- The Windows program -------------------------------------------------------
mkdir -p "$work/windows"
unzip -q "dist/$win_zip" -d "$work/windows"
[[ "$(cd "$work/windows" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')" == "./README.txt ./highway-borvale.exe " ]] ||
  fail "the Windows zip holds $(cd "$work/windows" && find . -mindepth 1 | tr '\n' ' '), not the program and README.txt"
exe="$work/windows/highway-borvale.exe"
grep -q "^Version $version\.$(printf '\r')\$" "$work/windows/README.txt" || fail "README.txt does not give the version $version with Windows line ends"
grep -q "Esc" "$work/windows/README.txt" && grep -q "APPDATA" "$work/windows/README.txt" ||
  fail "README.txt does not tell the keys and where the player's files go"
# The notices of what is linked into the program: the runtime's thread
# library (winpthreads) and the runtime itself.
grep -q "^winpthreads: Copyright 2011-2016 mingw-w64 project\." "$work/windows/README.txt" &&
  grep -q "Permission is hereby granted, free of charge" "$work/windows/README.txt" &&
  grep -q "Copyright 2010 Lockless Inc\." "$work/windows/README.txt" &&
  grep -q "Zope Public License 2\.1" "$work/windows/README.txt" ||
  fail "README.txt does not carry the licence notices of winpthreads and the mingw-w64 runtime"

headers="$(x86_64-w64-mingw32-objdump -p "$exe")"
grep -q '^Magic[[:space:]]*020b' <<<"$headers" || fail "the program is not a 64-bit (PE32+) program"
grep -q '^Subsystem[[:space:]]*00000002' <<<"$headers" || fail "the program is not a window program (it would open a console)"
windows_dlls='^(kernel32|user32|gdi32|msvcrt|advapi32|imm32|ole32|oleaut32|setupapi|shell32|version|winmm|dinput8|hid|cfgmgr32|dwmapi|uxtheme|ws2_32|bcrypt|ntdll|winhttp)\.dll$'
while read -r dll; do
  grep -Eiq "$windows_dlls" <<<"$dll" || fail "the program needs $dll, which is not Windows' own"
done < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers")
say "the program: 64-bit, a window program, needing only $(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | wc -l) of Windows' own DLLs"

versions="$(wrestool -x --raw -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 2>/dev/null | tr -c '[:print:]' '\n' | grep -v '^$' || true)"
grep -A1 -x ProductVersion <<<"$versions" | grep -qx "$version" || fail "the program's version resource does not say $version"
wrestool -x -t14 "$exe" >"$work/windows/icon.ico" 2>/dev/null || fail "the program has no icon"
# Every size Windows asks for, from the list's 16 to the large tiles' 256,
# square and in full colour with alpha.
icon_sizes="$(icotool -l "$work/windows/icon.ico" 2>/dev/null |
  sed -n 's/.*--width=\([0-9]*\) --height=\1 --bit-depth=32 .*/\1/p' | sort -n | tr '\n' ' ')"
[[ "$icon_sizes" == "16 24 32 48 64 128 256 " ]] ||
  fail "the program's icon has the 32-bit square sizes \"$icon_sizes\", not 16 24 32 48 64 128 256"
convert "$work/windows/icon.ico[0]" "$work/windows/icon-256.png"
[[ "$(identify -format '%w' "$work/windows/icon-256.png" 2>/dev/null)" == 256 ]] || fail "the icon's first picture is not the 256-pixel one"
say "the program's resources: version $version, the icon at 16, 24, 32, 48, 64, 128 and 256 pixels"

# The prefix is made by the first run, which waits for it (what Wine says
# meanwhile is not the program's).
wine "$exe" --version >/dev/null 2>&1 || true
wineserver -w
winver="$(wine "$exe" --version 2>&1 | tr -d '\r')" || fail "the program under Wine: --version failed"
[[ "$winver" == "highway-borvale $version" ]] || fail "the program under Wine says \"$winver\", not \"highway-borvale $version\""
say "under Wine: $winver"

# The headless set on both systems at once (one core each on a 2-core machine).
tests/release/play_set.sh "$work/set-linux" "$linux_game" >"$work/set-linux.log" 2>&1 &
linux_set=$!
tests/release/play_set.sh "$work/set-wine" wine "$exe" >"$work/set-wine.log" 2>&1 || fail "the headless set under Wine did not complete: $(tail -3 "$work/set-wine.log")"
wait "$linux_set" || fail "the headless set on Linux did not complete: $(tail -3 "$work/set-linux.log")"
if diff -u "$work/set-linux/summary.txt" "$work/set-wine/summary.txt" >"$work/set.diff"; then
  say "under Wine, $(wc -l <"$work/set-wine/summary.txt") results of the headless set are the Linux build's, byte for byte"
else
  fail "under Wine the headless set gives other results than on Linux:"
  head -40 "$work/set.diff" >&2
fi
grep -q '^version highway-borvale '"$version"'$' "$work/set-linux/summary.txt" || fail "the Linux build does not say version $version"
if [[ -s "$work/set-wine/wine.txt" ]]; then
  say "note: Wine itself said, in runs whose results are the Linux build's:"
  sed 's/^/    /' "$work/set-wine/wine.txt"
fi

tests/release/wine_window.sh "$exe" "$linux_game" "$work/window" || fail "the Windows window under Wine"
wineserver -k 2>/dev/null || true

# --- The Debian package --------------------------------------------------------
deb="dist/$deb_name"
if lintian --fail-on error "$deb" >"$work/lintian.log" 2>&1; then
  say "lintian: no error$(grep -c '^[WI]:' "$work/lintian.log" | sed 's/^0$//; s/.\+/ (& warnings or notes)/')"
else
  fail "lintian reports errors:"
  cat "$work/lintian.log" >&2
fi
fields="$(dpkg-deb -f "$deb" Package Version Section Depends Description)"
grep -qx "Version: $version" <<<"$fields" || fail "the package's version is not $version"
grep -q '^Depends:.*libsdl2' <<<"$fields" || fail "the package does not depend on SDL2: $(grep Depends <<<"$fields")"
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb/root"
for f in usr/games/highway-borvale usr/share/applications/"$HB_APP_ID".desktop usr/share/metainfo/"$HB_APP_ID".metainfo.xml \
  usr/share/icons/hicolor/256x256/apps/"$HB_APP_ID".png usr/share/man/man6/highway-borvale.6.gz \
  usr/share/doc/highway-borvale/copyright usr/share/doc/highway-borvale/changelog.gz; do
  [[ -f "$work/deb/root/$f" ]] || fail "the package has no /$f"
done
deb_game="$work/deb/root/usr/games/highway-borvale"
[[ "$("$deb_game" --version)" == "highway-borvale $version" ]] || fail "the package's program does not say version $version"
mkdir -p "$work/deb/nocheat"
for n in long1 long3; do
  (cd "$work/deb/nocheat" && "$deb_game" --headless --replay "$root/tests/release/replays/$n.replay" --trace "$n.jsonl" --screenshot "$n.png") ||
    fail "the package's program could not play $n.replay"
  got="trace=$(sha256sum <"$work/deb/nocheat/$n.jsonl" | cut -c1-16) frame=$(sha256sum <"$work/deb/nocheat/$n.png" | cut -c1-16)"
  rm -f "$work/deb/nocheat/$n.jsonl"
  grep -q "^nocheat $n status=0 $got " "$work/set-linux/summary.txt" ||
    fail "the package's program plays $n.replay to another trace or frame than the Linux build"
done
say "the package's program, unpacked, plays the long replays to the Linux build's traces and frames"
if [[ -f "$work/windows/icon-256.png" ]] &&
  [[ "$(compare -metric AE "$work/windows/icon-256.png" "$work/deb/root/usr/share/icons/hicolor/256x256/apps/$HB_APP_ID.png" null: 2>&1)" != 0 ]]; then
  fail "the Windows program's icon is not the desktop's"
fi

# --- The web page ---------------------------------------------------------------
mkdir -p "$work/web"
unzip -q "dist/$web_zip" -d "$work/web"
[[ "$(cd "$work/web" && ls | tr '\n' ' ')" == "HOSTING.txt highway-borvale " ]] || fail "the web zip holds $(cd "$work/web" && ls | tr '\n' ' ')"
diff -r build/web "$work/web/highway-borvale" >/dev/null || fail "the web zip's page is not build/web as built"
grep -q "application/wasm" "$work/web/HOSTING.txt" && grep -q "Content-Security-Policy" "$work/web/HOSTING.txt" &&
  grep -qi "gzip" "$work/web/HOSTING.txt" && grep -q "sub-folder" "$work/web/HOSTING.txt" ||
  fail "HOSTING.txt does not tell the MIME type, the policy, compression and sub-paths"
if [[ ! -f web/node_modules/playwright-core/package.json || web/package-lock.json -nt web/node_modules/.package-lock.json ]]; then
  (cd web && npm ci --no-audit --no-fund)
fi
node tests/release/web_hosting.mjs --dir "$work/web/highway-borvale" --hosting "$work/web/HOSTING.txt" --web "$root/web" ||
  fail "the page served as HOSTING.txt tells"

# The same source makes the same web zip in another folder: a copy of the
# tree's files as they are now, built and packed there.
copy="$work/web-copy/source"
mkdir -p "$copy"
git ls-files -z --cached --others --exclude-standard | while IFS= read -r -d '' f; do if [[ -e "$f" ]]; then printf '%s\0' "$f"; fi; done |
  tar --null -T - -cf - | tar -xf - -C "$copy"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date -u -d "$HB_RELEASE_DATE" +%s)}"
if (cd "$copy" && ./scripts/build-web.sh && ./scripts/pack-web.sh "$version" "$work/web-copy/$web_zip") >"$work/web-copy/build.log" 2>&1; then
  if cmp -s "dist/$web_zip" "$work/web-copy/$web_zip"; then
    say "the web zip built again in another folder ($copy) is the same, byte for byte"
  else
    mkdir -p "$work/web-copy/unpacked"
    unzip -q "$work/web-copy/$web_zip" -d "$work/web-copy/unpacked"
    differences="$(diff -rq "$work/web" "$work/web-copy/unpacked" | tr '\n' ' ' || true)"
    fail "the web zip built in another folder differs: ${differences:-in the fields of the zip itself, not in its files}"
  fi
else
  fail "the web zip could not be built in another folder: $(tail -3 "$work/web-copy/build.log")"
fi

if ((failures)); then
  echo "test-release: $failures checks failed" >&2
  exit 1
fi
say "PASS"
