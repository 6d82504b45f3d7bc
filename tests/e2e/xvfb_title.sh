#!/usr/bin/env bash
# End-to-end check of the windowed game on a virtual X display (no window
# manager needed):
#   - the window opens borderless at 800x600, centred (112,84 on 1024x768),
#     with its caption;
#   - the title screen shows (mostly black, with coloured title pixels);
#   - Z held for a few frames starts the game (the grey road fills the window);
#   - P shows the pause card; F2 the controls card, which holds the game;
#   - Escape ends the program at once with status 0;
#   - the session it recorded (the controls card's hold in it) replays,
#     headless and in the window, to the very same trace and the very same
#     last frame;
#   - a record watched with --watch shows its sign, and watched to its end
#     stays up with "FIM DO REPLAY" until a key.
# Screenshots are left in BUILD_DIR/e2e/ for a human to look at.
#
# Usage: tests/e2e/xvfb_title.sh BUILD_DIR
# Needs: Xvfb, xdotool, xdpyinfo, ImageMagick (import, convert, identify).
# The game runs in the environment of xvfb_lib.sh's run_in_window: a silent
# sound device, no error box, and in a build with -DHB_SANITIZE=ON no leak
# checking for the windowed runs unless ASAN_OPTIONS says otherwise (the
# libraries SDL loads leave a few blocks behind at exit). The headless
# replay is checked as usual.
set -u
# shellcheck source=xvfb_lib.sh
. "$(dirname "$0")/xvfb_lib.sh"

use_build_dir "${1:-}"
SCREEN_W=1024
SCREEN_H=768
WIN_W=$FRAME_W
WIN_H=$FRAME_H
WIN_X=$(((SCREEN_W - WIN_W) / 2))
WIN_Y=$(((SCREEN_H - WIN_H) / 2))
CROP="${WIN_W}x${WIN_H}+${WIN_X}+${WIN_Y}"
# One game in the window, spoken of as "the game"; all that it and the
# replays write goes to one log, shown whole on a failure.
NAME_RUNS=no
GAME_LOG=game.log

begin_checks '*.png'
start_display "$SCREEN_W" "$SCREEN_H"

# --- The game ----------------------------------------------------------------
# It records the session and its trace, to be replayed below.
start_game win --record rec.replay --trace win.jsonl
say "window $WID: $(xdotool getwindowname "$WID")"

window_geometry
[[ "$WINDOW_SIZE" == "${WIN_W}x${WIN_H}" ]] || fail "the window is $WINDOW_SIZE, not ${WIN_W}x${WIN_H}"
[[ "$WINDOW_POS" == "$WIN_X,$WIN_Y" ]] || fail "the window is at $WINDOW_POS, not centred at $WIN_X,$WIN_Y"
say "geometry ${WINDOW_SIZE} at ${WINDOW_POS}: centred"

wait_for_screen is_title "$OUT/1-title.png" "$CROP" || fail "no title screen ($LAST_MEASURE); see $OUT/1-title.png"
say "title screen: $LAST_MEASURE"

# Z held for several frames starts the game.
hold_key z 0.1
wait_for_screen is_game "$OUT/2-game.png" "$CROP" || fail "Z did not start the game ($LAST_MEASURE); see $OUT/2-game.png"
say "game screen: $LAST_MEASURE"

# P pauses: the players' layer draws its card over the frame on screen,
# darkening the middle of the picture; the game's own frame (the
# --screenshot below) stays without it.
is_paused() {
    local m
    m=$(brightness "$1" "${3:-$2}") || return 1
    LAST_MEASURE="brightness in the card $m"
    holds "$m" "<=" 0.25
}
xdotool key p
CARD="540x300+$((WIN_X + 130))+$((WIN_Y + 150))"
wait_for_screen is_paused "$OUT/2b-pause.png" "$CROP" "$CARD" || fail "no pause card ($LAST_MEASURE); see $OUT/2b-pause.png"
convert "$OUT/2b-pause.png" -crop "$CROP" +repage "$OUT/2b-pause.png"
say "pause card: $LAST_MEASURE"
xdotool key p

# F2: the controls card, over a game held under it; F2 again lets it go
# on. The hold leaves no mark on the recording (checked below).
xdotool key F2
CONTROLS="540x260+$((WIN_X + 130))+$((WIN_Y + 170))"
wait_for_screen is_paused "$OUT/2c-controls.png" "$CROP" "$CONTROLS" || fail "no controls card ($LAST_MEASURE); see $OUT/2c-controls.png"
convert "$OUT/2c-controls.png" -crop "$CROP" +repage "$OUT/2c-controls.png"
say "controls card: $LAST_MEASURE"
sleep 0.5
xdotool key F2
hold_key Up 0.3

end_game
say "Escape: the game ended with status 0"

# --- What the game wrote -----------------------------------------------------
[[ -s "$WORK/win-frame.png" ]] || fail "--screenshot wrote nothing"
cp "$WORK/win-frame.png" "$OUT/3-last-frame.png"
[[ "$(identify -format '%wx%h' "$WORK/win-frame.png" 2>/dev/null)" == "${WIN_W}x${WIN_H}" ]] ||
    fail "the --screenshot picture is not ${WIN_W}x${WIN_H}"
is_game "$WORK/win-frame.png" "" || fail "the --screenshot picture is not the game screen ($LAST_MEASURE)"
say "last frame (--screenshot): $LAST_MEASURE"

grep -q '^key esc$' "$WORK/rec.replay" || fail "the recording has no Esc key: $(tail -3 "$WORK/rec.replay")"
(cd "$WORK" && "$GAME" --headless --replay rec.replay --trace head.jsonl --screenshot head-frame.png >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "the recorded session does not replay headless"
cmp -s "$WORK/win.jsonl" "$WORK/head.jsonl" ||
    fail "the recorded session replays to another trace ($(wc -l <"$WORK/win.jsonl") lines windowed, $(wc -l <"$WORK/head.jsonl") headless)"
cmp -s "$WORK/win-frame.png" "$WORK/head-frame.png" || fail "the recorded session replays to another last frame"
say "the recording replays headless to the same $(($(wc -l <"$WORK/win.jsonl") - 1)) ticks and the same last frame"

# The same recording played in the window, at the timer's pace: the same again.
(run_in_window timeout 60 "$GAME" --replay rec.replay --trace again.jsonl --screenshot again-frame.png >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "the recorded session does not replay in the window"
cmp -s "$WORK/win.jsonl" "$WORK/again.jsonl" || fail "the recorded session replays in the window to another trace"
cmp -s "$WORK/win-frame.png" "$WORK/again-frame.png" || fail "the recorded session replays in the window to another last frame"
say "the recording replays in the window to the same ticks and the same last frame"

# --- A closed terminal while recording ----------------------------------------
# SIGHUP stops the game at the end of a tick: it finishes its recording and
# trace, ends with the signal's status (129), and the recording replays to
# the same trace.
start_game hup --record hup.replay --trace hup.jsonl
hold_key z 0.1
wait_for_screen is_game "$OUT/5-hup.png" "$CROP" || fail "hup: Z did not start the game ($LAST_MEASURE)"
hold_key Up 0.3
kill -HUP "$GAME_PID"
wait_for_end || fail "hup: the game did not end within 5 seconds of SIGHUP"
[[ "$END_STATUS" == 129 ]] || fail "hup: the game ended with status $END_STATUS after SIGHUP, not 129"
(cd "$WORK" && "$GAME" --headless --replay hup.replay --trace hup-head.jsonl >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "hup: the recording cut short by SIGHUP does not replay"
cmp -s "$WORK/hup.jsonl" "$WORK/hup-head.jsonl" || fail "hup: the recording replays to another trace"
say "SIGHUP while recording: status 129, the recording replays to the same $(($(wc -l <"$WORK/hup.jsonl") - 1)) ticks"

# --- Watching a record -------------------------------------------------------
# A headless game that ends enters the records table given with --records;
# --watch 1 plays it in the window with the replay's sign (on the right end
# of the bottom sidewalk, over the time bar), Right makes it faster, and
# Esc stops it. Watched to its end, the replay's last frame stays up with
# "FIM DO REPLAY" over it until a key.
{
    # The first item taken (a game of no points is no record), then the
    # road until no life is left.
    printf 'highway-replay 1\nseed 12345\n40 -\n1 B\n380 -\n33 L\n3 U\n21 -\n160 U\n'
    for _ in $(seq 12); do printf '180 U\n180 D\n'; done
} >"$WORK/gameover.replay"
(cd "$WORK" && "$GAME" --headless --replay gameover.replay --records records >>"$WORK/$GAME_LOG" 2>&1) ||
    fail "the game that ends could not be played headless"
grep -q '^ 1\. ' "$WORK/records/records.txt" 2>/dev/null || fail "the game that ended did not enter the records table"
(cd "$WORK" && "$GAME" --verify --records records >>"$WORK/$GAME_LOG" 2>&1) || fail "--verify does not verify the record"
is_watching() {
    local c
    c=$(coloured_share "$1" "200x40+$((WIN_X + 586))+$((WIN_Y + 518))") || return 1
    LAST_MEASURE="coloured share of the sign $c"
    holds "$c" ">=" 0.02
}
# The card of the replay's end: its left rim, light grey, whole.
is_replay_over() {
    local r
    r=$(convert "$1" -crop "2x70+$((WIN_X + 224))+$((WIN_Y + 385))" +repage -fill white -opaque "rgb(200,200,200)" \
        -fill black +opaque white -colorspace gray -format "%[fx:mean]" info:) || return 1
    LAST_MEASURE="share of the card's rim $r"
    holds "$r" ">=" 1
}
start_game watch --watch 1 --records records
wait_for_screen is_watching "$OUT/4-watch.png" "$CROP" || fail "no replay sign while watching ($LAST_MEASURE); see $OUT/4-watch.png"
convert "$OUT/4-watch.png" -crop "$CROP" +repage "$OUT/4-watch.png"
say "watching record 1: $LAST_MEASURE"
xdotool key Right
end_game
say "Escape stopped the watching with status 0"

start_game watchend --watch 1 --records records
xdotool key Right Right
wait_for_screen is_replay_over "$OUT/4b-replay-over.png" "$CROP" || wait_for_screen is_replay_over "$OUT/4b-replay-over.png" "$CROP" ||
    fail "no end of the replay within 10 seconds at 16x ($LAST_MEASURE); see $OUT/4b-replay-over.png"
convert "$OUT/4b-replay-over.png" -crop "$CROP" +repage "$OUT/4b-replay-over.png"
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "the window closed with the replay's end still up"
xdotool key space
wait_for_end || fail "a key did not close the replay's end within 5 seconds"
[[ "$END_STATUS" == 0 ]] || fail "the replay's end closed with status $END_STATUS"
say "the replay watched to its end stayed up with its card until a key, then status 0"

say "PASS (screenshots in $OUT)"
exit 0
