#!/usr/bin/env bash
# The reliability runs, each bounded in time:
#   1. the soak (random input, and played by the autopilot) in the build with
#      AddressSanitizer and UndefinedBehaviorSanitizer;
#   2. each libFuzzer target (replay parser, command line, picture and sound
#      loaders, records table and controls file, shared links, the server's
#      request handling) for about a minute, built with clang, held to bounded memory
#      so that an input that makes them grow is a fault;
#   3. a valgrind memcheck of a short headless replay in the plain build.
# Installs clang, libclang-rt-14-dev and valgrind with apt-get when missing.
#
# It shares the build folders of scripts/test.sh (build/test, build/sanitize)
# and adds build/fuzz; HB_RELIABILITY_BUILD puts all three elsewhere.
# HB_SOAK_TICKS (default 100000: 200 000 ticks in all, random and autopilot) and HB_FUZZ_SECONDS (default 60) set the bounds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
builds=${HB_RELIABILITY_BUILD:-$root/build}
soak_ticks=${HB_SOAK_TICKS:-100000}
fuzz_seconds=${HB_FUZZ_SECONDS:-60}
seed=${HB_SOAK_SEED:-20261218}

"$root/scripts/setup.sh"
"$root/scripts/install-packages.sh" clang libclang-rt-14-dev valgrind

asan=$builds/sanitize
plain=$builds/test
fuzz=$builds/fuzz
work=$builds/reliability
rm -rf "$work"
mkdir -p "$work"

echo "== Soak under AddressSanitizer and UndefinedBehaviorSanitizer ($soak_ticks ticks each)"
cmake -S "$root" -B "$asan" -DCMAKE_BUILD_TYPE=Debug -DHB_SANITIZE=ON -DHB_BUILD_BENCH=OFF >/dev/null
cmake --build "$asan" -j"$jobs" --target highway-borvale
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$work" && "$asan/highway-borvale" --headless --soak "$soak_ticks" --seed "$seed" >soak-random.out 2>soak-random.err) &
random_pid=$!
(cd "$work" && "$asan/highway-borvale" --headless --soak "$soak_ticks" --seed "$seed" --autopilot >soak-autopilot.out 2>soak-autopilot.err) &
autopilot_pid=$!
status=0
wait "$random_pid" || status=1
wait "$autopilot_pid" || status=1
for run in random autopilot; do
  echo "  $run: $(cat "$work/soak-$run.out")"
done
if ((status)); then
  cat "$work/soak-random.err" "$work/soak-autopilot.err" >&2
  echo "The soak failed" >&2
  exit 1
fi
# The summary lines must be there and say 0 failures.
grep -qE '^soak: [0-9]+ ticks, [0-9]+ games, deepest phase [0-9]+, 0 invariant failures$' "$work/soak-random.out"
grep -qE '^soak: [0-9]+ ticks, [0-9]+ games, deepest phase [0-9]+, 0 invariant failures$' "$work/soak-autopilot.out"

echo "== Fuzzing (${fuzz_seconds} s each)"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -DHB_FUZZ=ON -DHB_BUILD_TESTS=OFF -DHB_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$fuzz" -j"$jobs" --target fuzz_replay fuzz_cmdline fuzz_assets fuzz_players fuzz_sharelink fuzz_server
"$asan/highway-borvale" --export-assets "$work/assets"
mkdir -p "$work/artifacts"
fuzz_one() {
  local name=$1 seeds=$2
  shift 2
  mkdir -p "$work/corpus-$name"
  # No input may take more than 64 MB in one allocation or 1 GB in all (the
  # sanitizers' own share included): a picture that inflates without end or
  # a line read without end is caught as a fault.
  if ! "$fuzz/fuzz/$name" -max_total_time="$fuzz_seconds" -print_final_stats=1 -artifact_prefix="$work/artifacts/$name-" \
    -rss_limit_mb=1024 -malloc_limit_mb=64 \
    "$@" "$work/corpus-$name" "$root/fuzz/corpus/$seeds" >"$work/$name.log" 2>&1; then
    tail -n 60 "$work/$name.log" >&2
    echo "$name found a fault; the input is in $work/artifacts" >&2
    return 1
  fi
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$name.log")
  echo "  $name: $runs executions in ${fuzz_seconds} s, no crash, hang or leak"
}
fuzz_one fuzz_replay replay
fuzz_one fuzz_cmdline cmdline -dict="$root/fuzz/cmdline.dict"
HB_FUZZ_ASSET_DIR="$work/assets" fuzz_one fuzz_assets assets -max_len=65536
fuzz_one fuzz_players players -dict="$root/fuzz/players.dict" -max_len=70000
fuzz_one fuzz_sharelink sharelink -dict="$root/fuzz/sharelink.dict" -max_len=4096
fuzz_one fuzz_server server -dict="$root/fuzz/server.dict" -max_len=70000

echo "== Valgrind memcheck of a short headless replay"
cmake -S "$root" -B "$plain" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$plain" -j"$jobs" --target highway-borvale
cat >"$work/memcheck.replay" <<'EOF'
highway-replay 1
seed 4242
3 -
1 B
400 U
key p
5 -
key p
focus off
3 -
focus on
60 L
60 UR
key f1
40 D
EOF
if ! (cd "$work" && valgrind --error-exitcode=1 --leak-check=full --quiet \
  "$plain/highway-borvale" --headless --replay memcheck.replay --trace memcheck.jsonl --screenshot memcheck.png \
  >"$work/memcheck.out" 2>"$work/memcheck.err"); then
  cat "$work/memcheck.err" >&2
  echo "valgrind found a memory error or a leak" >&2
  exit 1
fi
echo "  memcheck: $(($(wc -l <"$work/memcheck.jsonl") - 1)) ticks, no errors, no leaks"

echo "== Reliability runs passed"
