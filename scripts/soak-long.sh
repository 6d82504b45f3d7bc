#!/usr/bin/env bash
# The long soak: the game played headless for TICKS ticks (default
# 1 000 000, about six hours of play at 15 ms a tick), once with random
# input and once by the pilot, in the optimised build, every tick checked.
# Each run ends with a line
#   soak: T ticks, G games, deepest phase P, F invariant failures
# and the script fails when F is not 0 for either. Takes a few minutes.
#
#   scripts/soak-long.sh [TICKS [SEED]]
# HB_SOAK_BUILD sets the build folder (default build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ticks=${1:-1000000}
seed=${2:-$(date +%s)}
build=${HB_SOAK_BUILD:-$root/build/release}

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target highway-borvale >/dev/null

echo "Seed $seed, $ticks ticks each"
status=0
for mode in random autopilot; do
  args=(--headless --soak "$ticks" --seed "$seed")
  [[ $mode == autopilot ]] && args+=(--autopilot)
  start=$(date +%s)
  if "$build/highway-borvale" "${args[@]}" >"$build/soak-$mode.out" 2>"$build/soak-$mode.err"; then :; else status=1; fi
  printf '%-9s %s  (%d s)\n' "$mode:" "$(cat "$build/soak-$mode.out")" $(($(date +%s) - start))
  grep '^soak: tick' "$build/soak-$mode.err" >&2 || true
done
exit "$status"
