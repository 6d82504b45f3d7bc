#!/usr/bin/env bash
# Sets everything up, builds the game and its tests, and runs them: once in
# a normal build (with the end-to-end test of the real window under Xvfb),
# and once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/setup.sh"

echo "== Build and tests"
cmake -S "$root" -B "$root/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build/test" -j"$jobs"
ctest --test-dir "$root/build/test" --output-on-failure -j"$jobs"

if [[ -x "$root/tests/e2e/xvfb_title.sh" ]]; then
  echo "== The real window under Xvfb"
  "$root/tests/e2e/xvfb_title.sh" "$root/build/test"
fi

if [[ -x "$root/tests/e2e/xvfb_scale.sh" ]]; then
  echo "== Window sizes and --no-sound under Xvfb"
  "$root/tests/e2e/xvfb_scale.sh" "$root/build/test"
fi

if [[ -x "$root/tests/install_test.sh" ]]; then
  echo "== The desktop install"
  "$root/tests/install_test.sh" "$root/build/test"
fi

echo "== Build and tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build/sanitize" -DCMAKE_BUILD_TYPE=Debug -DHB_SANITIZE=ON -DHB_BUILD_BENCH=OFF >/dev/null
cmake --build "$root/build/sanitize" -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build/sanitize" --output-on-failure -j"$jobs"

if [[ -x "$root/scripts/test-reliability.sh" ]]; then
  echo "== Soak, fuzzing and memcheck"
  "$root/scripts/test-reliability.sh"
fi

if [[ -x "$root/scripts/test-web.sh" ]]; then
  echo "== The browser build in Chromium"
  "$root/scripts/test-web.sh"
fi

echo "== All tests passed"
