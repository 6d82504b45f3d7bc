#!/usr/bin/env bash
# shellcheck disable=SC2034  # the settings are read by xvfb_lib.sh
# The Windows program's window, under Wine on a virtual X display:
#   - the window opens borderless at 800x600, centred on 1024x768, with its
#     caption, and shows the title screen;
#   - Z held for a few frames starts the game;
#   - M mutes the sound, and the choice is kept in the settings file of
#     the user's folder %APPDATA%, in a folder "José" (Wine takes APPDATA
#     from the prefix's registry: it is set there for this run, and put
#     back at the end);
#   - Escape ends the program with status 0;
#   - the session it recorded (--record) replays on Linux, headless, to the
#     very same trace and last frame as the window's own (the recording,
#     the trace and the frame have names with accents).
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
# SDL's Windows video driver; the records, settings and controls in the
# user's folder, %APPDATA%, here a folder "José" of the temporary folder,
# named as Windows names it (the XDG variables, which would say otherwise,
# are emptied).
volatile='HKCU\Volatile Environment'
appdata="$(wine reg query "$volatile" /v APPDATA 2>/dev/null | tr -d '\r' | sed -n 's/^ *APPDATA *REG_[A-Z_]* *//p')"
user_folder="$WORK/José/AppData/Roaming"
mkdir -p "$user_folder"
wine reg add "$volatile" /v APPDATA /d "$(winepath -w "$user_folder")" /f >/dev/null 2>&1 || fail "cannot set APPDATA in Wine's registry"
put_back() { if [[ -n "$appdata" ]]; then wine reg add "$volatile" /v APPDATA /d "$appdata" /f >/dev/null 2>&1; fi; }
trap 'put_back; wineserver -k 2>/dev/null; e2e_cleanup' EXIT
EXTRA_ENV="SDL_VIDEODRIVER=windows XDG_DATA_HOME= XDG_CONFIG_HOME="

start_game janela-ç --record gravação.replay --trace traço.jsonl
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

settings="$user_folder/highway-borvale/settings.conf"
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

[[ -s "$WORK/janela-ç-frame.png" ]] || fail "--screenshot wrote nothing under its name: $(cd "$WORK" && ls | tr '\n' ' ')"
cp "$WORK/janela-ç-frame.png" "$OUT/wine-3-last-frame.png"
grep -q '^key esc$' "$WORK/gravação.replay" || fail "the recording has no Esc key: $(tail -3 "$WORK/gravação.replay")"
(cd "$WORK" && "$LINUX_GAME" --headless --replay gravação.replay --trace linux.jsonl --screenshot linux-frame.png >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "the session recorded on Windows does not replay on Linux"
cmp -s "$WORK/traço.jsonl" "$WORK/linux.jsonl" ||
    fail "the session recorded on Windows replays on Linux to another trace ($(wc -l <"$WORK/traço.jsonl") lines against $(wc -l <"$WORK/linux.jsonl"))"
cmp -s "$WORK/janela-ç-frame.png" "$WORK/linux-frame.png" || fail "the session recorded on Windows replays on Linux to another last frame"
say "the session recorded on Windows replays on Linux to the same $(($(wc -l <"$WORK/traço.jsonl") - 1)) ticks and last frame"
say "PASS (screenshots in $OUT)"
exit 0
