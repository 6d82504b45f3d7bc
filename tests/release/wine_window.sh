#!/usr/bin/env bash
# shellcheck disable=SC2034  # the settings are read by xvfb_lib.sh
# The Windows program's window, under Wine on a virtual X display:
#   - the window opens borderless at 800x600, centred on 1024x768, with its
#     caption, and shows the title screen;
#   - Z held for a few frames starts the game;
#   - M mutes the sound, and the choice is kept in the settings file of
#     the folder XDG_CONFIG_HOME names (a Windows path here);
#   - Escape ends the program with status 0;
#   - the session it recorded (--record) replays on Linux, headless, to the
#     very same trace and last frame as the window's own.
#
#   tests/release/wine_window.sh EXE LINUX_GAME OUT_DIR
# Wine runs in the WINEPREFIX of the environment (the caller's own, made
# beforehand); screenshots are left in OUT_DIR.
set -u
# shellcheck source=../e2e/xvfb_lib.sh
. "$(dirname "$0")/../e2e/xvfb_lib.sh"

[[ $# -eq 3 ]] || { echo "usage: wine_window.sh EXE LINUX_GAME OUT_DIR" >&2; exit 2; }
EXE="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
LINUX_GAME="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
mkdir -p "$3"
OUT="$(cd "$3" && pwd)"
[[ -n "${WINEPREFIX:-}" ]] || { echo "wine_window.sh: set WINEPREFIX" >&2; exit 2; }
export WINEDEBUG=-all

SCREEN_W=1024
SCREEN_H=768
WIN_X=$(((SCREEN_W - FRAME_W) / 2))
WIN_Y=$(((SCREEN_H - FRAME_H) / 2))
CROP="${FRAME_W}x${FRAME_H}+${WIN_X}+${WIN_Y}"
NAME_RUNS=no
GAME_LOG=game.log

# The game is the Windows program run by wine.
GAME="$OUT/wine-game"
printf '#!/bin/sh\nexec wine "%s" "$@"\n' "$EXE" >"$GAME"
chmod +x "$GAME"

begin_checks '*.png' wine winepath wineserver
start_display "$SCREEN_W" "$SCREEN_H"
# Wine's own processes of the prefix (its desktop) belong to the display
# they started on: they start again on this one, and end with the checks.
wineserver -k 2>/dev/null
wineserver -w
trap 'wineserver -k 2>/dev/null; e2e_cleanup' EXIT
# SDL's Windows video driver; the records, settings and controls in the
# temporary folder, named as Windows names it.
mkdir -p "$WORK/data" "$WORK/config"
EXTRA_ENV="SDL_VIDEODRIVER=windows XDG_DATA_HOME=$(winepath -w "$WORK/data") XDG_CONFIG_HOME=$(winepath -w "$WORK/config")"

start_game win --record rec.replay --trace win.jsonl
say "window $WID: $(xdotool getwindowname "$WID")"
window_geometry
[[ "$WINDOW_SIZE" == "${FRAME_W}x${FRAME_H}" ]] || fail "the window is $WINDOW_SIZE, not ${FRAME_W}x${FRAME_H}"
[[ "$WINDOW_POS" == "$WIN_X,$WIN_Y" ]] || fail "the window is at $WINDOW_POS, not centred at $WIN_X,$WIN_Y"
say "geometry $WINDOW_SIZE at $WINDOW_POS: centred"

wait_for_screen is_title "$OUT/wine-1-title.png" "$CROP" || fail "no title screen ($LAST_MEASURE); see $OUT/wine-1-title.png"
say "title screen: $LAST_MEASURE"
hold_key z 0.15
wait_for_screen is_game "$OUT/wine-2-game.png" "$CROP" || fail "Z did not start the game ($LAST_MEASURE); see $OUT/wine-2-game.png"
say "game screen: $LAST_MEASURE"
hold_key Up 0.3

settings="$WORK/config/highway-borvale/settings.conf"
xdotool key m
for _ in $(seq 50); do
    grep -q '^mute = on$' "$settings" 2>/dev/null && break
    sleep 0.1
done
grep -q '^mute = on$' "$settings" 2>/dev/null || fail "M did not keep the muted sound in $settings"
say "M: the sound is off, and $settings says so"

# Escape: the program ends with status 0 (Wine takes a moment to close).
xdotool key Escape
ended=no
for _ in $(seq 200); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then ended=yes; break; fi
    sleep 0.1
done
[[ $ended == yes ]] || fail "the game did not end within 20 seconds of Escape"
END_STATUS=0
wait "$GAME_PID" || END_STATUS=$?
GAME_PID=""
[[ "$END_STATUS" == 0 ]] || fail "the game ended with status $END_STATUS after Escape"
say "Escape: the game ended with status 0"

[[ -s "$WORK/win-frame.png" ]] || fail "--screenshot wrote nothing"
cp "$WORK/win-frame.png" "$OUT/wine-3-last-frame.png"
grep -q '^key esc$' "$WORK/rec.replay" || fail "the recording has no Esc key: $(tail -3 "$WORK/rec.replay")"
(cd "$WORK" && "$LINUX_GAME" --headless --replay rec.replay --trace linux.jsonl --screenshot linux-frame.png >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "the session recorded on Windows does not replay on Linux"
cmp -s "$WORK/win.jsonl" "$WORK/linux.jsonl" ||
    fail "the session recorded on Windows replays on Linux to another trace ($(wc -l <"$WORK/win.jsonl") lines against $(wc -l <"$WORK/linux.jsonl"))"
cmp -s "$WORK/win-frame.png" "$WORK/linux-frame.png" || fail "the session recorded on Windows replays on Linux to another last frame"
say "the session recorded on Windows replays on Linux to the same $(($(wc -l <"$WORK/win.jsonl") - 1)) ticks and last frame"
say "PASS (screenshots in $OUT)"
exit 0
