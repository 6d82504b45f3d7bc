#!/usr/bin/env bash
# Builds the game for 64-bit Windows into build/windows/highway-borvale.exe:
# one program, linked statically (it needs only Windows' own DLLs), with the
# pictures, sounds and font built in, the game's icon and its version.
# HB_WINDOWS_OUT and HB_WINDOWS_WORK name other folders for the program and
# the build (build/windows, build/windows-work), so that two builds can run
# side by side.
#
# Cross-built here with Debian's mingw-w64 (the POSIX threading variant)
# against SDL2 built for Windows once per machine (scripts/windows-sdl2.sh);
# the asset generator and the embedder run on this machine, from the host
# tools' build the web page uses too (cmake/web/tools).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./scripts/install-packages.sh build-essential cmake g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
  libstb-dev fonts-courier-prime imagemagick
jobs="${HB_JOBS:-$(nproc)}"
work="${HB_WINDOWS_WORK:-$root/build/windows-work}"
out="${HB_WINDOWS_OUT:-$root/build/windows}"

sdl2="$(./scripts/windows-sdl2.sh)"

# 1. The asset generator and the embedder, for this machine.
cmake -S cmake/web/tools -B "$work/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/tools" -j "$jobs"

# 2. The game, with the project's own CMakeLists.txt and the toolchain file.
cmake -S . -B "$work/exe" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$sdl2" \
  -DHB_EMBEDDED_CPP="$work/tools/generated/EmbeddedAssets.cpp" \
  -DHB_HOST_ASSETGEN="$work/tools/assetgen" >/dev/null
cmake --build "$work/exe" -j "$jobs" --target highway-borvale

mkdir -p "$out"
cp "$work/exe/highway-borvale.exe" "$out/highway-borvale.exe.new"
x86_64-w64-mingw32-strip "$out/highway-borvale.exe.new"
mv "$out/highway-borvale.exe.new" "$out/highway-borvale.exe"
echo "Built $out/highway-borvale.exe"
