#!/usr/bin/env bash
# End-to-end check of the windowed game on a virtual X display (no window
# manager needed):
#   - the window opens borderless at 800x600, centred (112,84 on 1024x768),
#     with its caption;
#   - the title screen shows (mostly black, with coloured title pixels);
#   - Z held for a few frames starts the game (the grey road fills the window);
#   - Escape ends the program at once with status 0;
#   - the session it recorded replays, headless and in the window, to the
#     very same trace and the very same last frame.
# Screenshots are left in BUILD_DIR/e2e/ for a human to look at.
#
# Usage: tests/e2e/xvfb_title.sh BUILD_DIR
# Needs: Xvfb, xdotool, xdpyinfo, ImageMagick (import, convert, identify).
# The game runs with SDL_AUDIODRIVER=dummy (a silent sound device: without
# it a machine with no sound card shows an error box that waits for a
# click) and HB_NO_MESSAGE_BOX=1 (should the sound fail anyway, the reason
# goes to standard error only).
# In a build with -DHB_SANITIZE=ON leak checking is off for the windowed run
# unless ASAN_OPTIONS says otherwise: the X11, D-Bus and Mesa libraries SDL
# loads at run time and unloads at exit leave a few blocks behind that the
# leak checker cannot even name. The headless replay is checked as usual.
set -u
. "$(dirname "$0")/xvfb_lib.sh"

BUILD_DIR=${1:-}
if [[ -z "$BUILD_DIR" || ! -d "$BUILD_DIR" ]]; then
    echo "usage: $0 BUILD_DIR" >&2
    exit 2
fi
BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
GAME="$BUILD_DIR/highway-borvale"
OUT="$BUILD_DIR/e2e"
CAPTION="Vovuvaz Aruravad Borvale"
SCREEN_W=1024
SCREEN_H=768
WIN_W=800
WIN_H=600
WIN_X=$(((SCREEN_W - WIN_W) / 2))
WIN_Y=$(((SCREEN_H - WIN_H) / 2))
CROP="${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}"

WORK=""
XVFB_PID=""
GAME_PID=""

say() { echo "xvfb_title: $*"; }
fail() {
    echo "xvfb_title: FAIL: $*" >&2
    if [[ -n "$WORK" && -s "$WORK/game.log" ]]; then
        echo "xvfb_title: the game's output:" >&2
        sed 's/^/    /' "$WORK/game.log" >&2
    fi
    echo "xvfb_title: screenshots so far are in $OUT" >&2
    exit 1
}

cleanup() {
    if [[ -n "$GAME_PID" ]] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill -9 "$GAME_PID" 2>/dev/null
        wait "$GAME_PID" 2>/dev/null
    fi
    stop_display
    [[ -n "$WORK" ]] && rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

for tool in Xvfb xdotool xdpyinfo import convert identify; do
    command -v "$tool" >/dev/null || fail "$tool is not installed"
done
[[ -x "$GAME" ]] || fail "$GAME is not built"

mkdir -p "$OUT" || fail "cannot make $OUT"
rm -f "$OUT"/*.png
WORK=$(mktemp -d) || fail "cannot make a temporary folder"

start_display "$SCREEN_W" "$SCREEN_H"

# --- Measures of a screenshot -------------------------------------------------
# The share (0 to 1) of the window's pixels that are near black, strongly
# coloured, or the grey of the road. $1: picture; $2: crop geometry or "".
share() {
    local picture=$1 crop=$2 kind=$3
    local args=("$picture")
    [[ -n "$crop" ]] && args+=(-crop "$crop" +repage)
    case "$kind" in
        black) convert "${args[@]}" -fuzz 8% -fill white -opaque black -fill black +opaque white \
                   -colorspace gray -format "%[fx:mean]" info: ;;
        coloured) convert "${args[@]}" -colorspace HSL -channel G -separate +channel -threshold 30% \
                   -format "%[fx:mean]" info: ;;
        grey) convert "${args[@]}" -fuzz 12% -fill white -opaque "rgb(90,90,90)" -fill black +opaque white \
                   -colorspace gray -format "%[fx:mean]" info: ;;
    esac
}
# True when the number $1 compares to $3 as $2 says (">=" or "<=").
holds() { awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN { exit !((op == ">=") ? (a >= b) : (a <= b)) }'; }

is_title() {
    local b c
    b=$(share "$1" "$2" black) && c=$(share "$1" "$2" coloured) || return 1
    LAST_MEASURE="black $b, coloured $c"
    holds "$b" ">=" 0.75 && holds "$c" ">=" 0.01
}
is_game() {
    local b g
    b=$(share "$1" "$2" black) && g=$(share "$1" "$2" grey) || return 1
    LAST_MEASURE="black $b, road grey $g"
    holds "$g" ">=" 0.35 && holds "$b" "<=" 0.40
}

# Takes screenshots into $2 until the check $1 holds, for up to 5 seconds.
wait_for_screen() {
    local check=$1 picture=$2
    for _ in $(seq 25); do
        kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended unexpectedly"
        import -window root "$picture" 2>/dev/null && "$check" "$picture" "$CROP" && return 0
        sleep 0.2
    done
    return 1
}

# --- The game ----------------------------------------------------------------
(
    cd "$WORK" && unset WAYLAND_DISPLAY &&
        exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1 ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
            "$GAME" --record rec.replay --trace win.jsonl --screenshot win-final.png >game.log 2>&1
) &
GAME_PID=$!

WID=$(timeout 15 xdotool search --sync --name "^${CAPTION}\$" 2>/dev/null | head -1)
[[ -n "$WID" ]] || fail "no window named \"$CAPTION\" appeared within 15 seconds"
say "window $WID: $(xdotool getwindowname "$WID")"

GEOMETRY=$(xdotool getwindowgeometry "$WID")
POS=$(sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p' <<<"$GEOMETRY")
SIZE=$(sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' <<<"$GEOMETRY")
[[ "$SIZE" == "${WIN_W}x${WIN_H}" ]] || fail "the window is $SIZE, not ${WIN_W}x${WIN_H}"
[[ "$POS" == "$WIN_X,$WIN_Y" ]] || fail "the window is at $POS, not centred at $WIN_X,$WIN_Y"
say "geometry ${SIZE} at ${POS}: centred"

# Without a window manager nobody hands out the focus: give it to the game,
# and put the pointer over it too.
xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2)) >/dev/null 2>&1
xdotool windowfocus --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus "$WID" >/dev/null 2>&1

LAST_MEASURE=""
wait_for_screen is_title "$OUT/1-title.png" || fail "no title screen ($LAST_MEASURE); see $OUT/1-title.png"
say "title screen: $LAST_MEASURE"

# Z held for several frames (a tick every 15 ms) starts the game.
xdotool keydown z
sleep 0.1
xdotool keyup z
wait_for_screen is_game "$OUT/2-game.png" || fail "Z did not start the game ($LAST_MEASURE); see $OUT/2-game.png"
say "game screen: $LAST_MEASURE"

xdotool key Escape
STATUS=""
for _ in $(seq 50); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
        wait "$GAME_PID"
        STATUS=$?
        break
    fi
    sleep 0.1
done
[[ -n "$STATUS" ]] || fail "the game did not end within 5 seconds of Escape"
GAME_PID=""
[[ "$STATUS" == 0 ]] || fail "the game ended with status $STATUS after Escape"
say "Escape: the game ended with status 0"

# --- What the game wrote -----------------------------------------------------
[[ -s "$WORK/win-final.png" ]] || fail "--screenshot wrote nothing"
cp "$WORK/win-final.png" "$OUT/3-last-frame.png"
[[ "$(identify -format '%wx%h' "$WORK/win-final.png" 2>/dev/null)" == "${WIN_W}x${WIN_H}" ]] ||
    fail "the --screenshot picture is not ${WIN_W}x${WIN_H}"
is_game "$WORK/win-final.png" "" || fail "the --screenshot picture is not the game screen ($LAST_MEASURE)"
say "last frame (--screenshot): $LAST_MEASURE"

grep -q '^key esc$' "$WORK/rec.replay" || fail "the recording has no Esc key: $(tail -3 "$WORK/rec.replay")"
(cd "$WORK" && "$GAME" --headless --replay rec.replay --trace head.jsonl --screenshot head-final.png >>game.log 2>&1) ||
    fail "the recorded session does not replay headless"
cmp -s "$WORK/win.jsonl" "$WORK/head.jsonl" ||
    fail "the recorded session replays to another trace ($(wc -l <"$WORK/win.jsonl") lines windowed, $(wc -l <"$WORK/head.jsonl") headless)"
cmp -s "$WORK/win-final.png" "$WORK/head-final.png" || fail "the recorded session replays to another last frame"
say "the recording replays headless to the same $(($(wc -l <"$WORK/win.jsonl") - 1)) ticks and the same last frame"

# The same recording played in the window, at the timer's pace: the same again.
(cd "$WORK" && env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1 ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
    timeout 60 "$GAME" --replay rec.replay --trace again.jsonl --screenshot again-final.png >>game.log 2>&1) ||
    fail "the recorded session does not replay in the window"
cmp -s "$WORK/win.jsonl" "$WORK/again.jsonl" || fail "the recorded session replays in the window to another trace"
cmp -s "$WORK/win-final.png" "$WORK/again-final.png" || fail "the recorded session replays in the window to another last frame"
say "the recording replays in the window to the same ticks and the same last frame"

say "PASS (screenshots in $OUT)"
exit 0
