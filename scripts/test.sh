#!/usr/bin/env bash
# Sets everything up, builds the game and its tests, and runs them: once in
# a normal build (with the end-to-end test of the real window under Xvfb),
# and once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# Every stage below is a script of its own. One that is missing or not
# executable is an error, never a stage skipped without a word; all of them
# are checked before anything is built. (tests/e2e/xvfb_lib.sh is sourced
# by the Xvfb stages, not run.)
stages=(tests/e2e/xvfb_title.sh tests/e2e/xvfb_scale.sh tests/install_test.sh
        scripts/test-reliability.sh scripts/test-web.sh scripts/test-release.sh)
stage_problem() {
  if [[ ! -e "$root/$1" ]]; then
    echo "test.sh: the stage $1 is missing"
  elif [[ ! -f "$root/$1" || ! -x "$root/$1" ]]; then
    echo "test.sh: the stage $1 is not an executable file (chmod +x $1)"
  fi
}
broken=0
for stage in "${stages[@]}"; do
  problem=$(stage_problem "$stage")
  if [[ -n "$problem" ]]; then
    echo "$problem" >&2
    broken=1
  fi
done
if (( broken )); then exit 1; fi
# Runs a stage: its title, then the script with its arguments.
run_stage() {
  local title=$1 script=$2 problem
  shift 2
  problem=$(stage_problem "$script")
  if [[ -n "$problem" ]]; then
    echo "$problem" >&2
    exit 1
  fi
  echo "== $title"
  "$root/$script" "$@"
}

"$root/scripts/setup.sh"

echo "== Build and tests"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/test" -j"$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j"$jobs"

run_stage "The real window under Xvfb" tests/e2e/xvfb_title.sh "$root/build/test"

run_stage "Window sizes and --no-sound under Xvfb" tests/e2e/xvfb_scale.sh "$root/build/test"

run_stage "The desktop install" tests/install_test.sh "$root/build/test"

echo "== Build and tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DHB_SANITIZE=ON -DHB_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs"

run_stage "Soak, fuzzing and memcheck" scripts/test-reliability.sh

run_stage "The browser build in Chromium" scripts/test-web.sh

run_stage "The packages for players: Debian, Windows under Wine, the web" scripts/test-release.sh "$root/build/test"

echo "== All tests passed"
