#!/usr/bin/env bash
# Sets everything up, builds the page (scripts/build-web.sh) and the
# online table's server, and starts the server with the page on
# http://127.0.0.1:8080/. Arguments are passed to the server (see
# --help): --listen ADDR:PORT and --data DIR, for example.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/build-web.sh"
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/release" -j"$(nproc)" --target highway-borvale-server
exec "$root/build/release/highway-borvale-server" --listen 127.0.0.1:8080 --page "$root/build/web" "$@"
