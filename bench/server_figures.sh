#!/usr/bin/env bash
# The online table's server figures (bench/figures.sh --server runs this):
# Debian's wrk on loopback against highway-borvale-server, pinned with
# taskset to one core (its one HTTP thread, and its verifiers), with a fresh
# store of its own:
#   - board reads a second and their 99th percentile (GET /api/v1/boards/all,
#     32 connections, a board of 30 verified runs; goal 20 000/s, p99 under
#     5 ms),
#   - submissions taken in a second (POST /api/v1/runs, every one a run of
#     its own: another seed; 16 connections, no verifier running),
#   - runs verified a second by one verifier (the runs just taken in),
#   - the server's RSS at rest and under the board load.
# A script for people and the README, not a test: the machine's load shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${HB_FIGURES_BUILD:-$root/build/release}
seconds=${1:-10}
command -v wrk >/dev/null || "$root/scripts/install-packages.sh" wrk
command -v curl >/dev/null || "$root/scripts/install-packages.sh" curl
command -v sqlite3 >/dev/null || "$root/scripts/install-packages.sh" sqlite3
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target highway-borvale-server >/dev/null
server=$build/highway-borvale-server
work=$(mktemp -d)
pid=
cleanup() {
  [[ -n $pid ]] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/page" "$work/data"

# A game that ends: across the road and back until the lives are gone; each
# seed another run.
replay() {
  printf 'highway-replay 1\nseed %s\n40 -\n1 B\n380 -\n33 L\n3 U\n21 -\n160 U\n' "$1"
  for _ in $(seq 12); do printf '180 U\n180 D\n'; done
}

# Starts the server with the options given; sets pid and port.
start() {
  "$@" --listen 127.0.0.1:0 --data "$work/data" --page "$work/page" --submit-rate 1000000 --submit-burst 1000000 \
    >"$work/log" 2>&1 &
  pid=$!
  for _ in $(seq 100); do
    port=$(sed -n 's|.*listening on http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/log")
    [[ -n $port ]] && return 0
    sleep 0.1
  done
  echo "the server did not start:" >&2
  cat "$work/log" >&2
  exit 1
}
stop() {
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  pid=
}
rss() { awk '/^VmRSS/ { printf "%.1f MB", $2 / 1024 }' "/proc/$pid/status"; }
pending() { curl -s "http://127.0.0.1:$port/api/v1/runs/$1" | grep -c '"pending"' || true; }
# wrk's summary: requests a second, and the 99th percentile.
rate() { awk '/Requests\/sec/ { printf "%.0f", $2 }' "$1"; }
p99() { awk '$1 == "99%" { print $2 }' "$1"; }

cores=$(nproc)

# 1. The board: 30 runs, verified.
start taskset -c 0 "$server" --threads 1 --verifiers 2
ids=()
for s in $(seq 1 30); do
  ids+=("$(replay "$s" | curl -s --data-binary @- "http://127.0.0.1:$port/api/v1/runs?name=Bench$s" |
    sed -n 's/.*"id":"\([0-9a-f]*\)".*/\1/p')")
done
for _ in $(seq 600); do
  left=0
  for id in "${ids[@]}"; do left=$((left + $(pending "$id"))); done
  [[ $left -eq 0 ]] && break
  sleep 0.1
done
atRest=$(rss)
wrk -t2 -c32 -d"${seconds}s" --latency "http://127.0.0.1:$port/api/v1/boards/all" >"$work/board.txt" &
wrkPid=$!
sleep $((seconds / 2))
underLoad=$(rss)
wait "$wrkPid"
front=$(wrk -t2 -c32 -d"${seconds}s" --latency "http://127.0.0.1:$port/api/v1/" | tee "$work/front.txt" >/dev/null; rate "$work/front.txt")
stop

# 2. Submissions taken in, none verified meanwhile; then one verifier on them.
rm -rf "$work/data" && mkdir -p "$work/data"
start taskset -c 0 "$server" --threads 1 --verifiers 0
cat >"$work/submit.lua" <<'LUA'
local counter = 0
local thread = 0
local threads = 0
function setup(t) threads = threads + 1; t:set("thread", threads) end
function init() thread = tonumber(wrk.thread:get("thread")) or 0 end
local tail = "40 -\n1 B\n380 -\n33 L\n3 U\n21 -\n160 U\n" .. string.rep("180 U\n180 D\n", 12)
function request()
  counter = counter + 1
  local body = "highway-replay 1\nseed " .. (1000000 * thread + counter) .. "\n" .. tail
  return wrk.format("POST", "/api/v1/runs?name=W", nil, body)
end
LUA
wrk -t2 -c16 -d"${seconds}s" --latency -s "$work/submit.lua" "http://127.0.0.1:$port/" >"$work/submit.txt"
stop
start taskset -c 0 "$server" --threads 1 --verifiers 1
sleep "$seconds"
stop
verified=$(sqlite3 "$work/data/runs.sqlite3" "select count(*) from runs where status != 0" 2>/dev/null || echo "?")

echo "Server, $(date -u +%Y-%m-%d), $cores cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
echo
echo "| what | figure |"
echo "|---|---|"
echo "| board reads (GET /api/v1/boards/all, 32 connections, one HTTP thread) | $(rate "$work/board.txt")/s, p99 $(p99 "$work/board.txt") |"
echo "| the HTTP front alone (GET /api/v1/) | ${front}/s, p99 $(p99 "$work/front.txt") |"
echo "| submissions taken in (distinct runs, 16 connections) | $(rate "$work/submit.txt")/s, p99 $(p99 "$work/submit.txt") |"
if [[ $verified =~ ^[0-9]+$ ]]; then
  echo "| runs verified by one verifier | $(awk -v n="$verified" -v s="$seconds" 'BEGIN { printf "%.1f", n / s }')/s |"
fi
echo "| RSS at rest / under the board load | $atRest / $underLoad |"
