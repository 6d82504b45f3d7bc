#!/usr/bin/env bash
# End-to-end check of the window's sizes and of --no-sound on virtual X
# displays (no window manager needed):
#   - on a 1920x1200 desktop the plain window is 800x600, centred, and shows
#     the game's frame pixel for pixel;
#   - --scale 2 opens a 1600x1200 window centred (160,0) showing the frame
#     with every pixel a 2x2 block, exactly the game's frame scaled up;
#   - --scale 4 does not fit: the window opens at 1600x1200 and standard
#     error says so exactly once;
#   - --fullscreen fills 1920x1200 with the frame at 2x (1600x1200 at 160,0)
#     and black bars left and right; on 1280x720 the frame is shown at 1x
#     (800x600 at 240,60) with black bars all round; on 700x500, too small
#     for the whole frame, it is shrunk to fit, still 4:3, with black bars
#     left and right;
#   - --no-sound with a sound driver that cannot start says nothing about
#     sound and shows no error box, where the same run without it says that
#     the sound could not start.
# The picture is compared while the game is paused (P), so the screen and
# the last frame the game writes with --screenshot are the same frame.
# Screenshots are left in BUILD_DIR/e2e/scale-*.png for a human to look at.
#
# Usage: tests/e2e/xvfb_scale.sh BUILD_DIR
# Needs: Xvfb, xdotool, xdpyinfo, ImageMagick (import, convert, compare, identify).
# The game runs in the environment of xvfb_lib.sh's run_in_window
# (SDL_VIDEODRIVER=x11, SDL_AUDIODRIVER=dummy, HB_NO_MESSAGE_BOX=1, no leak
# checking in a build with -DHB_SANITIZE=ON unless ASAN_OPTIONS says
# otherwise) except where a run says otherwise. Each run NAME leaves its
# standard output and error in NAME.out and NAME.err, and its last frame in
# NAME-frame.png, in the temporary folder WORK.
set -u
# shellcheck source=xvfb_lib.sh
. "$(dirname "$0")/xvfb_lib.sh"

use_build_dir "${1:-}"
BOX_TITLE="Highway Crossing Borvale"

begin_checks 'scale-*.png' compare

# --- The game -------------------------------------------------------------------
# A run of the game here is start_game, the checks, then end_run.

# Ends the game (end_game) and checks the last frame it wrote with
# --screenshot: whatever the window's size, the game's whole frame.
end_run() {
    end_game
    [[ -s "$WORK/$RUN-frame.png" ]] || fail "$RUN: --screenshot wrote nothing"
    [[ "$(identify -format '%wx%h' "$WORK/$RUN-frame.png")" == "${FRAME_W}x${FRAME_H}" ]] ||
        fail "$RUN: the game's own frame is not ${FRAME_W}x${FRAME_H}"
}

# Fails unless the game's window is $1 (WxH) at $2 (X,Y).
expect_geometry() {
    window_geometry
    [[ "$WINDOW_SIZE" == "$1" ]] || fail "$RUN: the window is $WINDOW_SIZE, not $1"
    [[ "$WINDOW_POS" == "$2" ]] || fail "$RUN: the window is at $WINDOW_POS, not $2"
    say "$RUN: window $WINDOW_SIZE at $WINDOW_POS"
}

# True when the road's grey fills at least 30 % of the region $2 of the
# picture $1 (a check for wait_for_screen).
shows_road() { holds "$(grey_share "$1" "$2")" ">=" 0.30; }

# Z held for several frames starts the game; waits until the road shows in
# the screen's region $1, then pauses with P and takes the screenshot $2.
start_play_and_pause() {
    local region=$1 picture=$2 g
    hold_key z 0.1
    wait_for_screen shows_road "$WORK/look.png" "$region" || fail "$RUN: Z did not start the game"
    xdotool key p
    # The pause stops the timer: the frame on screen no longer changes.
    sleep 0.3
    screenshot "$picture" || fail "$RUN: no screenshot"
    [[ "$(identify -format '%wx%h' "$picture")" == "${SCREEN_W}x${SCREEN_H}" ]] ||
        fail "$RUN: the screenshot is not ${SCREEN_W}x${SCREEN_H}"
    g=$(grey_share "$picture" "$region")
    holds "$g" ">=" 0.30 || fail "$RUN: the paused screen is not the game's ($g road grey); see $picture"
}

# The picture in region $2 of screenshot $1 is the game's last frame shown
# at the whole multiple $3: every pixel an $3 x $3 block, and sampled back
# down, the frame itself to the last pixel.
expect_frame_at_multiple() {
    local shot=$1 region=$2 k=$3 frame="$WORK/$RUN-frame.png" n
    convert "$shot" -crop "$region" +repage "$WORK/picture.png" || fail "$RUN: cannot crop $region"
    if ((k > 1)); then
        convert "$WORK/picture.png" -sample "$((100 / k))%" "$WORK/down.png"
        convert "$WORK/down.png" -sample "$((100 * k))%" "$WORK/up.png"
        n=$(differing "$WORK/picture.png" "$WORK/up.png")
        [[ "$n" == 0 ]] || fail "$RUN: $n pixels of the picture are not in ${k}x${k} blocks (smoothed, or not a whole multiple)"
        say "$RUN: every pixel of the picture is a ${k}x${k} block"
    else
        cp "$WORK/picture.png" "$WORK/down.png"
    fi
    n=$(differing "$WORK/down.png" "$frame")
    [[ "$n" == 0 ]] || fail "$RUN: the picture at $region differs from the game's frame in $n pixels"
    say "$RUN: the picture at $region is the game's frame at ${k}x"
}

# The regions given are all black.
expect_black() {
    local shot=$1 region m
    shift
    for region in "$@"; do
        m=$(brightest "$shot" "$region")
        [[ "$m" == 0 ]] || fail "$RUN: the bar at $region is not black (brightest $m)"
    done
    say "$RUN: black bars at $*"
}

# --- 1920x1200: the plain window, --scale 2, --scale 4, --fullscreen ----------
# These runs are the game alone (--classic): the picture is compared while
# paused, and the pause card of the players' layer would be drawn over it
# (xvfb_title.sh checks the card).
start_display 1920 1200

start_game plain --classic
expect_geometry 800x600 560,300
start_play_and_pause 800x600+560+300 "$OUT/scale-1-plain.png"
end_run
expect_frame_at_multiple "$OUT/scale-1-plain.png" 800x600+560+300 1
[[ ! -s "$WORK/plain.err" ]] || fail "plain: the game wrote to standard error"

start_game scale2 --scale 2 --classic
expect_geometry 1600x1200 160,0
start_play_and_pause 1600x1200+160+0 "$OUT/scale-2-scale2.png"
end_run
expect_frame_at_multiple "$OUT/scale-2-scale2.png" 1600x1200+160+0 2
[[ ! -s "$WORK/scale2.err" ]] || fail "scale2: the game wrote to standard error"

start_game scale4 --scale 4 --classic
expect_geometry 1600x1200 160,0
end_run
notes=$(grep -c -e "--scale 4.*does not fit the desktop.*--scale 2" "$WORK/scale4.err")
[[ "$notes" == 1 ]] || fail "scale4: standard error says $notes times that --scale 4 does not fit, not once"
[[ $(wc -l <"$WORK/scale4.err") == 1 ]] || fail "scale4: standard error has more than the one line about the scale"
say "scale4: $(cat "$WORK/scale4.err")"

start_game full1920 --fullscreen --classic
expect_geometry 1920x1200 0,0
start_play_and_pause 1600x1200+160+0 "$OUT/scale-3-fullscreen-1920x1200.png"
end_run
expect_frame_at_multiple "$OUT/scale-3-fullscreen-1920x1200.png" 1600x1200+160+0 2
expect_black "$OUT/scale-3-fullscreen-1920x1200.png" 160x1200+0+0 160x1200+1760+0

# --- 1280x720: the whole frame fits once ------------------------------------------
start_display 1280 720
start_game full1280 --fullscreen --classic
expect_geometry 1280x720 0,0
start_play_and_pause 800x600+240+60 "$OUT/scale-4-fullscreen-1280x720.png"
end_run
expect_frame_at_multiple "$OUT/scale-4-fullscreen-1280x720.png" 800x600+240+60 1
expect_black "$OUT/scale-4-fullscreen-1280x720.png" 240x720+0+0 240x720+1040+0 800x60+240+0 800x60+240+660

# --- 700x500: too small for the whole frame: shrunk to fit, 4:3 -------------------
start_display 700 500
start_game full700 --fullscreen --classic
expect_geometry 700x500 0,0
# 4:3 at the full height of 500 is about 666 wide, about 17 from either
# side; a pixel either way is the renderer's rounding.
PIC_W=$((FRAME_W * 500 / FRAME_H))
PIC_X=$(((700 - PIC_W) / 2))
start_play_and_pause "$((PIC_W - 4))x500+$((PIC_X + 2))+0" "$OUT/scale-5-fullscreen-700x500.png"
end_run
SHOT="$OUT/scale-5-fullscreen-700x500.png"
expect_black "$SHOT" "$((PIC_X - 1))x500+0+0" "$((PIC_X - 1))x500+$((PIC_X + PIC_W + 1))+0"
# The picture reaches the bars: its outer columns are lit down the road.
for x in $((PIC_X + 1)) $((PIC_X + PIC_W - 2)); do
    b=$(brightness "$SHOT" "1x400+$x+0")
    holds "$b" ">=" 0.15 || fail "full700: column $x should be the picture's edge, but it is dark ($b)"
done
# Shrunk, the picture is the frame without a whole multiple: compare it
# with the frame shrunk the same way, allowing for the sampling.
convert "$SHOT" -crop "${PIC_W}x500+${PIC_X}+0" +repage "$WORK/picture.png"
convert "$WORK/full700-frame.png" -sample "${PIC_W}x500!" "$WORK/shrunk.png"
rmse=$(compare -metric RMSE "$WORK/picture.png" "$WORK/shrunk.png" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
holds "$rmse" "<=" 0.10 || fail "full700: the shrunk picture does not look like the game's frame (RMSE $rmse)"
say "full700: the frame shrunk to ${PIC_W}x500 at $PIC_X,0 (RMSE $rmse against the frame sampled down), black bars beside it"

# --- --no-sound -------------------------------------------------------------------
# A sound driver that cannot start: without --no-sound the game says so...
start_display 1024 768
EXTRA_ENV="SDL_AUDIODRIVER=no-such-driver" start_game sound
end_run
grep -q "som" "$WORK/sound.err" || fail "sound: a sound driver that cannot start went unreported"
say "sound: without --no-sound: $(head -1 "$WORK/sound.err")"
# ...with it, it never tries: nothing about sound, and, the error box allowed,
# no box (a box would also hold the game up, so Escape would not end it).
EXTRA_ENV="SDL_AUDIODRIVER=no-such-driver HB_NO_MESSAGE_BOX=0" start_game nosound --no-sound
sleep 0.5
[[ -z "$(xdotool search --name "^${BOX_TITLE}\$" 2>/dev/null)" ]] || fail "nosound: an error box is open"
screenshot "$OUT/scale-6-no-sound.png"
end_run
if grep -i -E "som|sound|audio|mixer" "$WORK/nosound.err" >/dev/null; then
    fail "nosound: standard error speaks of sound"
fi
say "nosound: nothing about sound on standard error ($(wc -c <"$WORK/nosound.err") bytes in all), no error box"

say "PASS (screenshots in $OUT)"
exit 0
