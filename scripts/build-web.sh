#!/usr/bin/env bash
# Builds the web version of the game into build/web/: index.html, the
# JavaScript and the WebAssembly, with the pictures, sounds and font built
# in. Serve that folder with any static web server and open index.html.
#
# Installs what is missing with apt-get (through sudo when not root): Debian's
# emscripten (it builds offline from its own prebuilt libraries), nodejs,
# cmake, a host compiler for the asset tools, the stb headers and the font.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

packages=(build-essential cmake emscripten nodejs libstb-dev fonts-courier-prime)
./scripts/install-packages.sh "${packages[@]}"

# emscripten's optimiser runs node scripts that need Debian's node modules.
export NODE_PATH=/usr/share/nodejs
jobs="$(nproc)"
work="$root/build/web-work"

# 1. The asset generator and the embedder, with the host compiler, and the
#    embedded-assets source they make.
cmake -S cmake/web/tools -B "$work/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/tools" -j "$jobs"

# 2. The game and the web backend with em++.
emcmake cmake -S cmake/web -B "$work/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DHB_EMBEDDED_CPP="$work/tools/generated/EmbeddedAssets.cpp" \
  -DHB_WEB_OUT="$work/out" >/dev/null
cmake --build "$work/wasm" -j "$jobs"

# 3. The page folder, swapped in whole so that a server never sees half of it.
stage="$root/build/web.new"
rm -rf "$stage"
mkdir -p "$stage"
cp "$work/out/highway-borvale.js" "$work/out/highway-borvale.wasm" "$stage/"
cp web/index.html web/page.js "$stage/"
rm -rf "$root/build/web"
mv "$stage" "$root/build/web"
echo "Built $root/build/web (serve it and open index.html)"
