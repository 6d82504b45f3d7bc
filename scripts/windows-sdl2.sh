#!/usr/bin/env bash
# Builds SDL2 for 64-bit Windows, as a static library, from Debian's own
# SDL2 source package (it keeps the Windows backends) with mingw-w64, once
# per machine: into a cache outside the clone, keyed by the source's
# version, so that every clone on the machine (CI's too) reuses it.
#
# Prints the folder it is installed in (a CMake prefix: lib/cmake/SDL2).
# The cache is $HB_CACHE_DIR when set, else /var/cache/highway-borvale
# when that can be written, else ${XDG_CACHE_HOME:-~/.cache}/highway-borvale.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

"$root/scripts/install-packages.sh" g++-mingw-w64-x86-64-posix cmake dpkg-dev libsdl2-dev >&2

# The same SDL2 the Linux build uses: the source of the installed libsdl2-dev.
source_name="$(dpkg-query -W -f='${source:Package}' libsdl2-dev)"
version="$(dpkg-query -W -f='${source:Version}' libsdl2-dev)"

cache_base() {
  if [[ -n "${HB_CACHE_DIR:-}" ]]; then
    echo "$HB_CACHE_DIR"
  elif mkdir -p /var/cache/highway-borvale 2>/dev/null && [[ -w /var/cache/highway-borvale ]]; then
    echo /var/cache/highway-borvale
  else
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/highway-borvale"
  fi
}
cache="$(cache_base)"
prefix="$cache/sdl2-mingw-$version"
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi
mkdir -p "$cache"

# One build at a time per cache: a second clone waits for the first.
exec 9>"$cache/.sdl2-mingw.lock"
flock 9
if [[ -f "$prefix/.complete" ]]; then
  echo "$prefix"
  exit 0
fi

as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi

# apt-get source needs a deb-src line: one for each Debian archive the
# machine's sources already name (those whose suites are this release's).
if ! apt-get source --print-uris -qq "$source_name=$version" >/dev/null 2>&1; then
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  list=/etc/apt/sources.list.d/highway-borvale-deb-src.sources
  tmp="$(mktemp)"
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" && "$f" != "$list" ]] || continue
    awk -v code="$codename" 'BEGIN { RS = ""; ORS = "\n\n" }
      /Types: *deb/ && index($0, code) { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f" >>"$tmp"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] || continue
    awk -v code="$codename" '$1 == "deb" && index($0, code) { $1 = "deb-src"; print }' "$f" >>"$tmp"
  done
  if [[ ! -s "$tmp" ]]; then
    echo "windows-sdl2.sh: no Debian archive for $codename in the apt sources" >&2
    exit 1
  fi
  echo "Adding the source archives to $list" >&2
  "${as_root[@]}" install -m 644 "$tmp" "$list"
  rm -f "$tmp"
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2
fi

work="$cache/sdl2-mingw-$version.work"
rm -rf "$work" "$prefix"
mkdir -p "$work"
(cd "$work" && apt-get source -qq "$source_name=$version" >&2)
src="$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)"

# Only what the game uses: video, events, audio, joysticks and game pads;
# SDL's own Windows backends (no X11, Wayland or PulseAudio here).
cmake -S "$src" -B "$work/build" -G "Unix Makefiles" \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_STATIC_PIC=OFF >&2
cmake --build "$work/build" -j "${HB_JOBS:-$(nproc)}" >&2
cmake --install "$work/build" >&2
touch "$prefix/.complete"
rm -rf "$work"
echo "$prefix"
