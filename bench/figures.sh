#!/usr/bin/env bash
# Real-use figures of the windowed game: it runs on a virtual X display
# (Xvfb) and is played for about 20 seconds with real key presses (xdotool):
# Z on the title, then the arrows, once at each window scale (--scale 1, 2
# and 4, on a 3200x2400 display so that every scale fits). Prints, for each,
# a table of
#   - CPU use of the game process while playing (utime + stime from
#     /proc/PID/stat over wall time; goal at most 5 % of one core),
#   - the interval between ticks, median and 99th percentile (the timer
#     asks for 15 ms),
#   - the time from process start to the first frame the game drew
#     (goal at most 150 ms),
#   - peak resident memory (VmHWM; goal at most 64 MB),
#   - the ticks from a key press to the first frame that shows it (goal:
#     the same tick).
#
# How the times are taken: a small library preloaded into the game
# (LD_PRELOAD, built here from the source below) notes a monotonic
# timestamp when the game reads the keyboard for a tick (the tick's
# SDL_GetKeyboardState, once a tick), when it presents a frame
# (SDL_UpdateWindowSurface, SDL_UpdateWindowSurfaceRects, or
# SDL_RenderPresent for a renderer), and when a key-down event reaches the
# game (SDL_PollEvent, SDL_WaitEventTimeout). With each frame it also notes
# two marks read from the frame (the window's surface, sampled back down at
# the picture's multiple, or the pixels handed to SDL_UpdateTexture):
# whether the left edge at mid-height is black (the title screen) or not
# (the road), and a hash of the character's feet on the bottom sidewalk. The
# library's constructor notes the time the process started. Nothing in the
# game is changed or slowed beyond a few hundred pixel reads a frame. A
# frame the same as the one before is not sent to the display, and so is
# not noted either.
#
# At the end, a summary: the CPU use and the start-up time at each scale.
#
# Usage: bench/figures.sh [SECONDS]      (default 20)
# HB_FIGURES_BUILD sets the build folder (default build/release);
# HB_FIGURES_GAME another game executable to measure instead of the one
# built there (to put an older build beside the new).
#
# bench/figures.sh --verify prints instead the figures of the verification
# of a run (no display needed), from highway-bench in one run: ticks per
# second of the verification on the long replays of the release checks and
# on a 200 000-interval autopilot run, next to the headless replay of the
# same input as the program played a record's before (the draw log kept, no
# pixel set) and as `--headless --replay` without a trace plays it; the
# verifications a second of a 30 000-tick run on one core; and the memory
# one verifier holds, in a process of its own.
# bench/figures.sh --server [SECONDS] prints the online table's server
# figures instead (bench/server_figures.sh: wrk on loopback).
# A script for people and the README, not a test: the machine's load shows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "${1:-}" = "--server" ]; then
  shift
  exec "$root/bench/server_figures.sh" "$@"
fi
if [ "${1:-}" = "--verify" ]; then
  build=${HB_FIGURES_BUILD:-$root/build/release}
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j"$(nproc)" --target highway-bench >/dev/null
  bench=$build/highway-bench
  csv=$(mktemp)
  "$bench" --benchmark_filter='BM_HeadlessReplay|BM_Verify/' --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null >"$csv"
  perSecond=$("$bench" --benchmark_filter='BM_VerificationsOf' --benchmark_min_time=1 --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i ~ /verifications_per_s/) c = i } NR > 1 && c { print $c }')
  memory=$("$bench" --benchmark_filter='BM_VerifierMemory' --benchmark_format=csv 2>/dev/null |
    awk -F, 'NR == 1 { for (i = 1; i <= NF; ++i) { if ($i ~ /rss_beyond_kib/) c = i; if ($i ~ /with_shared_kib/) d = i } }
             NR > 1 && c { print $c " " $d }')
  echo "Verification, $(date -u +%Y-%m-%d), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')"
  echo
  awk -F, -v memory="${memory% *}" -v withShared="${memory#* }" -v perSecond="$perSecond" '
    NR == 1 { for (i = 1; i <= NF; ++i) { gsub(/"/, "", $i); col[$i] = i }; next }
    /^"?BM_/ {
      gsub(/"/, "")
      label = $col["label"]; split(label, w, " "); input = w[1]; kind = w[2]
      rate[input, kind] = $col["ticks_per_s"]
      if (!(input in seen)) { seen[input] = 1; order[++n] = input }
    }
    END {
      printf "| input | headless (draw log) | plain headless | verified | verified / headless | verified / plain |\n|---|---|---|---|---|---|\n"
      for (i = 1; i <= n; ++i) {
        k = order[i]; h = rate[k, "headless"]; p = rate[k, "plain"]; v = rate[k, "verified"]
        printf "| %s | %.0f ticks/s | %.0f ticks/s | %.0f ticks/s | %.1f | %.1f |\n", k, h, p, v, v / h, v / p
      }
      printf "\n| verifications a second of a 30 000-tick run, one core | %.0f |\n", perSecond
      printf "| memory of one verifier (RSS beyond the program at rest) | %.1f MB |\n", memory / 1024
      printf "| the same, with the pictures and sounds the verifiers of a process share | %.1f MB |\n", withShared / 1024
    }' "$csv"
  rm -f "$csv"
  exit 0
fi
seconds=${1:-20}
build=${HB_FIGURES_BUILD:-$root/build/release}
# The virtual display, the game's environment in the window, its window and
# held keys are those of the end-to-end checks.
# shellcheck source=SCRIPTDIR/../tests/e2e/xvfb_lib.sh
. "$root/tests/e2e/xvfb_lib.sh"

"$root/scripts/setup.sh" >/dev/null
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target highway-borvale >/dev/null
game=${HB_FIGURES_GAME:-$build/highway-borvale}
work=$build/figures
rm -rf "$work"
mkdir -p "$work"

cat >"$work/ticklog.c" <<'EOF'
#define _GNU_SOURCE
#include <SDL.h>
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static FILE* out;
static unsigned long ticks;

static unsigned long long now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (unsigned long long)t.tv_sec * 1000000000ull + (unsigned long long)t.tv_nsec;
}

__attribute__((constructor)) static void start(void) {
    const char* path = getenv("HB_TICK_LOG");
    out = path ? fopen(path, "w") : NULL;
    if (out) fprintf(out, "S %llu\n", now());
}

#define REAL(name) static __typeof__(&name) real; if (!real) real = (__typeof__(&name))dlsym(RTLD_NEXT, #name)

const Uint8* SDL_GetKeyboardState(int* numkeys) {
    REAL(SDL_GetKeyboardState);
    ++ticks;
    if (out) fprintf(out, "T %llu %lu\n", now(), ticks);
    return real(numkeys);
}

static void noteKey(const SDL_Event* e) {
    if (out && e && e->type == SDL_KEYDOWN && !e->key.repeat)
        fprintf(out, "K %llu %lu %s\n", now(), ticks, SDL_GetKeyName(e->key.keysym.sym));
}

int SDL_PollEvent(SDL_Event* e) {
    REAL(SDL_PollEvent);
    int r = real(e);
    if (r) noteKey(e);
    return r;
}

int SDL_WaitEventTimeout(SDL_Event* e, int timeout) {
    REAL(SDL_WaitEventTimeout);
    int r = real(e, timeout);
    if (r) noteKey(e);
    return r;
}

static int roadShown;
static unsigned feet;

int SDL_UpdateTexture(SDL_Texture* t, const SDL_Rect* rect, const void* pixels, int pitch) {
    REAL(SDL_UpdateTexture);
    if (pixels && !rect && pitch == 800 * 4) {
        const uint32_t* p = (const uint32_t*)pixels;
        roadShown = (p[300 * 800 + 4] & 0xffffff) != 0;
        unsigned h = 2166136261u;
        for (int y = 512; y < 541; ++y)
            for (int x = 384; x < 417; ++x) h = (h ^ p[y * 800 + x]) * 16777619u;
        feet = h;
    }
    return real(t, rect, pixels, pitch);
}

/* The frame's pixel (x, y) in a window surface showing it at the largest
   whole multiple that fits, centred. */
static uint32_t framePixel(const SDL_Surface* s, int x, int y) {
    int k = s->w / 800 < s->h / 600 ? s->w / 800 : s->h / 600;
    int ox = (s->w - 800 * k) / 2, oy = (s->h - 600 * k) / 2;
    const uint32_t* p = (const uint32_t*)s->pixels;
    return p[(oy + y * k) * (s->pitch / 4) + ox + x * k] & 0xffffff;
}

static void markSurface(SDL_Window* w) {
    SDL_Surface* s = SDL_GetWindowSurface(w);
    if (!s || s->w < 800 || s->h < 600 || s->format->BytesPerPixel != 4) return;
    roadShown = framePixel(s, 4, 300) != 0;
    unsigned h = 2166136261u;
    for (int y = 512; y < 541; ++y)
        for (int x = 384; x < 417; ++x) h = (h ^ framePixel(s, x, y)) * 16777619u;
    feet = h;
}

static void notePresent(char how) {
    static char noted;
    if (out && noted != how) {
        fprintf(out, "M %c\n", how);
        noted = how;
    }
    if (out) {
        fprintf(out, "P %llu %lu %d %08x\n", now(), ticks, roadShown, feet);
        fflush(out);
    }
}

int SDL_UpdateWindowSurface(SDL_Window* w) {
    REAL(SDL_UpdateWindowSurface);
    markSurface(w);
    int r = real(w);
    notePresent('W');
    return r;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* w, const SDL_Rect* rects, int n) {
    REAL(SDL_UpdateWindowSurfaceRects);
    markSurface(w);
    int r = real(w, rects, n);
    notePresent('W');
    return r;
}

void SDL_RenderPresent(SDL_Renderer* r) {
    REAL(SDL_RenderPresent);
    real(r);
    notePresent('R');
}
EOF
# shellcheck disable=SC2046
cc -shared -fPIC -O2 -o "$work/libticklog.so" "$work/ticklog.c" $(pkg-config --cflags sdl2) -ldl

# A virtual display of 3200x2400, where a window at --scale 4 fits (its log
# and number in $work, which stays).
# The library's notes go to standard error: standard output is the tables.
WORK=$work  # for start_display
say() { echo "figures: $*" >&2; }
game_pid=""
cleanup() {
  [[ -n "$game_pid" ]] && kill "$game_pid" 2>/dev/null
  stop_display
  return 0
}
trap cleanup EXIT
start_display 3200 2400

clk=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# One session of play: $1 a name for its files, $2 the window's scale.
# Prints the table, and adds the CPU use and start-up to $work/summary.
play() {
  local tag=$1 scale=$2
  (run_in_window HB_TICK_LOG="$work/$tag-ticks.log" LD_PRELOAD="$work/libticklog.so" "$game" --scale "$scale" \
    >"$work/$tag-game.log" 2>&1) &
  game_pid=$!
  local cpu0 main0 t0 t1 end keys k key cpu1 hwm main_cpu renderer
  wait_for_window
  sleep 1

  # Play: Z, the opening (380 ticks, about 6 s: nothing moves), then the
  # arrows until the time is up, Up first.
  cpu0=$(cpu_ticks "$game_pid")
  main0=$(awk '{ print $14 + $15 }' "/proc/$game_pid/task/$game_pid/stat")
  t0=$(now_ns)
  hold_key z 0.1
  sleep 6.5
  end=$(($(date +%s) + seconds - 7))
  keys=(Up Up Left Up Right Up Down Up Up Left)
  k=0
  while (($(date +%s) < end)); do
    key=${keys[$((k % ${#keys[@]}))]}
    hold_key "$key" 0.4
    sleep 0.2
    k=$((k + 1))
  done
  cpu1=$(cpu_ticks "$game_pid")
  t1=$(now_ns)
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$game_pid/status")
  # The share of the process that is the game's own thread (the rest is the
  # graphics driver's threads, and the sound mixer).
  main_cpu=$(awk '{ print $14 + $15 }' "/proc/$game_pid/task/$game_pid/stat")
  if ! grep -q '^M R' "$work/$tag-ticks.log"; then
    renderer="none: the frame goes straight into the window's surface"
  elif grep -q swrast_dri "/proc/$game_pid/maps"; then
    renderer="OpenGL in software (Mesa llvmpipe: no GPU here)"
  else
    renderer="$(grep -oE '[a-z0-9_]+_dri\.so' "/proc/$game_pid/maps" | head -1 || true)"
    renderer=${renderer:-"SDL's software renderer (no OpenGL)"}
  fi
  xdotool key Escape
  for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$game_pid" || true
  game_pid=""

  awk -v cpu0="$cpu0" -v cpu1="$cpu1" -v main0="$main0" -v main1="$main_cpu" -v t0="$t0" -v t1="$t1" -v clk="$clk" \
    -v hwm="$hwm" -v renderer="$renderer" -v scale="$scale" -v summary="$work/summary" '
    $1 == "S" { start = $2 }
    $1 == "T" { tick[$3] = $2; lastTick = $3 }
    $1 == "P" && !shown { shown = $2 }
    $1 == "P" && $3 > 0 && !($3 in frame) { frame[$3] = $2; road[$3] = $4; feetOf[$3] = $5; if (!firstFrame) firstFrame = $2 }
    $1 == "K" && $4 == "Z" && !zAt { zAt = $2; zAfter = $3 + 1 }
    $1 == "K" && $4 == "Up" && upAfter == "" && zAt && $3 > zAfter + 380 { upAfter = $3 + 1 }
    END {
      # Tick intervals, from the ticks after the first second of play.
      n = 0
      for (t = 2; t <= lastTick; ++t) if ((t in tick) && ((t - 1) in tick) && tick[t] > start + 2e9) d[++n] = (tick[t] - tick[t - 1]) / 1e6
      for (i = 2; i <= n; ++i) { v = d[i]; j = i - 1; while (j >= 1 && d[j] > v) { d[j + 1] = d[j]; --j } d[j + 1] = v }
      median = n ? d[int((n + 1) / 2)] : 0
      p99 = n ? d[int(n * 0.99 + 0.999)] : 0
      # Z: the first tick after the key-down; the first frame showing the road.
      zTicks = "?"
      for (t = zAfter; t <= lastTick; ++t) if (road[t] == 1) { zTicks = t - zAfter; break }
      # Up, after the opening: the first frame whose feet differ from the frame before the key.
      upTicks = "?"
      if (upAfter != "") for (t = upAfter; t <= lastTick; ++t) if (feetOf[t] != feetOf[upAfter - 1]) { upTicks = t - upAfter; break }
      wall = (t1 - t0) / 1e9
      cpu = (cpu1 - cpu0) / clk / wall * 100
      printf "| what | figure | goal |\n|---|---|---|\n"
      printf "| renderer | %s | |\n", renderer
      printf "| CPU use while playing (%d s), whole process | %.1f %% of one core | <= 5 %% |\n", wall, cpu
      printf "| CPU use while playing, the game'"'"'s own thread | %.1f %% of one core | |\n", (main1 - main0) / clk / wall * 100
      printf "| tick interval, median | %.2f ms | 15 ms |\n", median
      printf "| tick interval, 99th percentile | %.2f ms | 15 ms |\n", p99
      printf "| ticks per second | %.1f | 66.7 |\n", n / ((tick[lastTick] - tick[lastTick - n]) / 1e9)
      printf "| process start to the window shown (black) | %.0f ms | |\n", (shown - start) / 1e6
      printf "| process start to the first frame drawn | %.0f ms | <= 150 ms |\n", (firstFrame - start) / 1e6
      printf "| peak resident memory (VmHWM) | %.1f MB | <= 64 MB |\n", hwm / 1024
      printf "| Z on the title to the first frame of the game | %s ticks | 0 |\n", zTicks
      printf "| Up to the first frame with the character moved | %s ticks | 1 (drawn before it steps) |\n", upTicks
      printf "| --scale %d | %.1f %% | %.0f ms |\n", scale, cpu, (firstFrame - start) / 1e6 >> summary
    }' "$work/$tag-ticks.log"
}

for scale in 1 2 4; do
  echo "At --scale $scale:"
  echo
  play "scale$scale" "$scale"
  echo
done
echo "Summary:"
echo
echo "| window | CPU use while playing, whole process | process start to the first frame drawn |"
echo "|---|---|---|"
cat "$work/summary"
