#!/usr/bin/env bash
# Makes the packages for players in dist/:
#   highway-borvale_VERSION_amd64.deb            the desktop game for Debian and Ubuntu
#   highway-borvale-VERSION-windows-x86_64.zip   the game for Windows: the program and README.txt
#   highway-borvale-VERSION-web.zip              the web page (highway-borvale/) and HOSTING.txt
#   SHA256SUMS                                   the checksums of the three
# VERSION is the CMake project's version, the one --version prints.
#
# Installs what is missing with apt-get (through sudo when not root), like
# the other scripts. The builds are kept (build/package, build/windows-work,
# build/web-work) and SDL2 for Windows is built once per machine, so a
# second run only packs again. dist/ is replaced whole at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${HB_JOBS:-$(nproc)}"

./scripts/setup.sh
./scripts/install-packages.sh dpkg-dev lintian zip unzip

# --- The desktop game, built for the Debian package --------------------------
# Release, with the prefix /usr, the program in /usr/games as Debian keeps
# games, and Debian's hardening flags (less the debug information, which
# the package strips anyway).
echo "== The desktop game"
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1" | sed 's/\(^\| \)-g\( \|$\)/ /'; }
package_build="$root/build/package"
cmake -S . -B "$package_build" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
  -DCMAKE_CXX_FLAGS="$(flags CPPFLAGS) $(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS)" >/dev/null
cmake --build "$package_build" -j "$jobs"
# The version, and the release date, as the build has them from CMakeLists.txt.
# shellcheck source=/dev/null
. "$package_build/generated/data/release.env"
version="$HB_VERSION"
# Every file in the packages carries the release's time, so that the same
# source makes the same packages.
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(date -u -d "$HB_RELEASE_DATE" +%s)}"
export TZ=UTC

# --- The other two builds --------------------------------------------------------
echo "== The game for Windows"
./scripts/build-windows.sh
echo "== The web page"
./scripts/build-web.sh

stage="$root/dist.new"
rm -rf "$stage"
mkdir -p "$stage"
pack="$root/build/release-pack"
rm -rf "$pack"
mkdir -p "$pack"

# A zip of the folder $2's content, in the order of the names and with the
# release's time, as $1.
zip_folder() {
  local zip=$1 dir=$2
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$dir" && find . -mindepth 1 -printf '%P\n' | LC_ALL=C sort | zip -q -X -9 -D "$zip" -@)
}
# The font's license, word for word from the font's own package, as plain text.
font_license() {
  awk '/^License: OFL-1.1/ { on = 1; next } on && /^$/ { exit } on' /usr/share/doc/fonts-courier-prime/copyright |
    sed -e 's/^ //' -e 's/^\.$//'
}

# --- The Debian package ------------------------------------------------------------
echo "== The Debian package"
deb="$(./scripts/build-deb.sh "$package_build" "$stage")"
lintian --fail-on error "$deb"

# --- The game for Windows ----------------------------------------------------------
echo "== The Windows zip"
win_name="highway-borvale-$version-windows-x86_64"
mkdir -p "$pack/windows"
cp build/windows/highway-borvale.exe "$pack/windows/"
# Windows' own line ends, for every text editor there.
{ sed "s/@VERSION@/$version/g" data/windows/README.txt.in; font_license; } | sed 's/$/\r/' >"$pack/windows/README.txt"
zip_folder "$stage/$win_name.zip" "$pack/windows"

# --- The web page ----------------------------------------------------------------
echo "== The web zip"
./scripts/pack-web.sh "$version" "$stage/highway-borvale-$version-web.zip"

# --- The checksums, and dist/ in place ----------------------------------------------
(cd "$stage" && sha256sum -- *.deb *.zip >SHA256SUMS)
rm -rf "$root/dist"
mv "$stage" "$root/dist"
echo "== Made in $root/dist:"
(cd "$root/dist" && ls -l -- *)
