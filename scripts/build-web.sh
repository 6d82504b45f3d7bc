#!/usr/bin/env bash
# Builds the web version of the game into build/web/: index.html, the
# JavaScript and the WebAssembly, with the pictures, sounds and font built
# in, the service worker and the web app manifest for offline play and
# installing, and the game's icon (painted by the asset generator). Serve
# that folder with any static web server and open index.html.
#
# Installs what is missing with apt-get (through sudo when not root): Debian's
# emscripten (it builds offline from its own prebuilt libraries), nodejs,
# cmake, a host compiler for the asset tools, the stb headers, the font, and
# terser, which makes the JavaScript smaller.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

packages=(build-essential cmake emscripten nodejs libstb-dev fonts-courier-prime terser)
./scripts/install-packages.sh "${packages[@]}"

# emscripten's optimiser runs node scripts that need Debian's node modules.
export NODE_PATH=/usr/share/nodejs
jobs="${HB_JOBS:-$(nproc)}"
work="$root/build/web-work"

# 1. The asset generator and the embedder, with the host compiler, and the
#    embedded-assets source they make.
cmake -S cmake/web/tools -B "$work/tools" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/tools" -j "$jobs"

# 2. The game and the web backend with em++: the project's own CMakeLists.txt,
#    which builds the same libraries with the web host when configured with
#    emcmake. A folder configured from another source folder (the web build
#    once had a CMakeLists.txt of its own) is started again.
if [[ -f "$work/wasm/CMakeCache.txt" ]] &&
  ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$root" "$work/wasm/CMakeCache.txt"; then
  rm -rf "$work/wasm"
fi
emcmake cmake -S . -B "$work/wasm" -DCMAKE_BUILD_TYPE=Release \
  -DHB_EMBEDDED_CPP="$work/tools/generated/EmbeddedAssets.cpp" \
  -DHB_WEB_OUT="$work/out" >/dev/null
cmake --build "$work/wasm" -j "$jobs"

# 3. The page folder, swapped in whole so that a server never sees half of it.
stage="$root/build/web.new"
rm -rf "$stage"
mkdir -p "$stage/icons"
cp "$work/out/highway-borvale.wasm" web/manifest.webmanifest "$stage/"
"$work/tools/assetgen" --icons "$stage/icons"

# The build's name, from everything it serves: the page asks for the files
# of its own build by that name, and the service worker keeps each build
# apart.
build="$(cat "$work/out/highway-borvale.js" "$work/out/highway-borvale.wasm" web/index.html web/page.css web/page.js web/sw.js web/clock.js \
  web/manifest.webmanifest "$stage"/icons/*.png | sha256sum | cut -c1-12)"
wasm_bytes="$(stat -c %s "$work/out/highway-borvale.wasm")"
stamp() { sed -e "s/@BUILD@/$build/g" -e "s/@WASM_BYTES@/$wasm_bytes/g" "$1"; }
# The page and its style without comments or indentation (perl, which
# every Debian has); the style is a file of its own (a host's style-src
# 'self' allows no inline style).
stamp web/index.html | perl -0777 -pe 's{<!--.*?-->}{}gs; s/^[ \t]+//mg; s/\n{2,}/\n/g' >"$stage/index.html"
perl -0777 -pe 's{/\*.*?\*/}{}gs; s/\s*([{};,>])\s*/$1/g; s/:\s+/:/g; s/;}/}/g; s/^\s+//' web/page.css >"$stage/page.css"

# The JavaScript, compressed and with short names (terser from Debian).
minify() { terser --ecma 2018 --compress passes=3 --mangle --comments false "$@"; }
cp "$work/out/highway-borvale.js" "$stage/highway-borvale.js.in"
stamp web/page.js >"$stage/page.js.in"
stamp web/sw.js >"$stage/sw.js.in"
cp web/clock.js "$stage/clock.js.in"
for js in highway-borvale page sw clock; do
  minify "$stage/$js.js.in" -o "$stage/$js.js"
  rm "$stage/$js.js.in"
done

rm -rf "$root/build/web"
mv "$stage" "$root/build/web"
total=0
for f in "$root"/build/web/index.html "$root"/build/web/page.css "$root"/build/web/*.js "$root"/build/web/*.wasm; do
  total=$((total + $(gzip -9 -c "$f" | wc -c)))
done
echo "Built $root/build/web (serve it and open index.html): build $build, $((total / 1024)) KB gzipped to start"
