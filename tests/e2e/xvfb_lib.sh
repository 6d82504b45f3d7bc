# The shared part of the checks of the real window on a virtual X display
# (no window manager needed), sourced by tests/e2e/xvfb_*.sh and by
# bench/figures.sh: a display, the game started in it and ended, its window,
# and measures of screenshots. What a script checks stays in the script.
#
# A check script goes:
#   . "$(dirname "$0")/xvfb_lib.sh"
#   use_build_dir "${1:-}"            # BUILD_DIR, GAME, OUT
#   begin_checks 'OLD_PICTURES' [TOOL...]
#   start_display W H
#   start_game NAME [ARGS...]         # GAME_PID, WID; the window has the focus
#   ... its own checks: window_geometry, screenshot, wait_for_screen, hold_key,
#       the measures and holds ...
#   end_game                          # Escape, and status 0 within 5 seconds
# The folder WORK (temporary) holds what the runs write: for the run NAME
# its last frame NAME-frame.png, and its output (see GAME_LOG).
# Works with and without set -e.
#
# The settings and results below are for the scripts that source this file.
# shellcheck shell=bash disable=SC2034

# --- Settings and state ---------------------------------------------------------
# The name messages begin with: the script's own ("xvfb_title: ...").
E2E_NAME=$(basename "$0" .sh)
# The game's window caption.
CAPTION="Vovuvaz Aruravad Borvale"
# The game's frame, whatever the window's size.
FRAME_W=800
FRAME_H=600
# Where the runs' output goes. Empty (the default): the run NAME writes its
# standard output to WORK/NAME.out and its standard error to WORK/NAME.err,
# and a failure shows the current run's standard error. A file name: every
# run appends both to WORK/GAME_LOG, and a failure shows all of it.
GAME_LOG=""
# Whether the messages about a run begin with its name ("scale2: the window
# is ..."): "yes" for a script of several runs; "no" for one whose messages
# simply speak of "the game".
NAME_RUNS=yes

WORK=""      # the temporary folder, removed at exit
XVFB_PID=""  # the virtual display's server
GAME_PID=""  # the game running in it
WID=""       # the game's window
RUN=""       # the name of the game's run now
LABEL=""     # "RUN: " with NAME_RUNS=yes, else ""

# --- Messages -------------------------------------------------------------------
say() { echo "$E2E_NAME: $*"; }
# Says why the check fails, with what the game wrote, and exits with status 1.
fail() {
    echo "$E2E_NAME: FAIL: $*" >&2
    if [[ -n "$WORK" && -n "$GAME_LOG" && -s "$WORK/$GAME_LOG" ]]; then
        echo "$E2E_NAME: the game's output:" >&2
        sed 's/^/    /' "$WORK/$GAME_LOG" >&2
    elif [[ -n "$WORK" && -z "$GAME_LOG" && -n "$RUN" && -s "$WORK/$RUN.err" ]]; then
        echo "$E2E_NAME: the game's standard error ($RUN):" >&2
        sed 's/^/    /' "$WORK/$RUN.err" >&2
    fi
    [[ -n "${OUT:-}" ]] && echo "$E2E_NAME: screenshots so far are in $OUT" >&2
    exit 1
}

# --- Setting up -----------------------------------------------------------------
# Takes the build folder from the script's argument $1: sets BUILD_DIR (made
# absolute), GAME (the program in it) and OUT (BUILD_DIR/e2e, where the
# screenshots are left for a human to look at). Without one, says how the
# script is used and exits with status 2.
use_build_dir() {
    BUILD_DIR=$1
    if [[ -z "$BUILD_DIR" || ! -d "$BUILD_DIR" ]]; then
        echo "usage: $0 BUILD_DIR" >&2
        exit 2
    fi
    BUILD_DIR=$(cd "$BUILD_DIR" && pwd)
    GAME="$BUILD_DIR/highway-borvale"
    OUT="$BUILD_DIR/e2e"
}

# Makes everything ready for the checks, failing when something is missing:
#   - at exit, and on an interrupt, the game and the display are stopped and
#     WORK removed;
#   - the tools are installed: Xvfb, xdotool, xdpyinfo, ImageMagick's import,
#     convert and identify, and the further ones named after $1;
#   - the game is built;
#   - OUT exists without the screenshots of an earlier run, those matching
#     the pattern $1 there (such as 'scale-*.png');
#   - WORK is a new temporary folder.
begin_checks() {
    local old_pictures=$1 tool
    shift
    trap e2e_cleanup EXIT
    trap 'exit 130' INT TERM HUP
    for tool in Xvfb xdotool xdpyinfo import convert identify "$@"; do
        command -v "$tool" >/dev/null || fail "$tool is not installed"
    done
    [[ -x "$GAME" ]] || fail "$GAME is not built"
    mkdir -p "$OUT" || fail "cannot make $OUT"
    # The pattern is meant to expand here, in OUT.
    # shellcheck disable=SC2086
    rm -f "$OUT"/$old_pictures
    WORK=$(mktemp -d) || fail "cannot make a temporary folder"
}

e2e_cleanup() {
    stop_game
    stop_display
    [[ -n "$WORK" ]] && rm -rf "$WORK"
}

# --- The virtual display --------------------------------------------------------
# Starts a display of $1 x $2 pixels on a free number, stopping the one
# before: Xvfb picks the number itself (-displayfd) and writes it once it is
# ready, so that no other run choosing at the same moment can take it.
# Exports DISPLAY; sets SCREEN_W and SCREEN_H. Needs WORK (for its log).
start_display() {
    stop_display
    SCREEN_W=$1
    SCREEN_H=$2
    rm -f "$WORK/display"
    Xvfb -displayfd 3 -screen 0 "${SCREEN_W}x${SCREEN_H}x24" -noreset -nolisten tcp 3>"$WORK/display" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local num=""
    for _ in $(seq 100); do
        num=$(tr -dc '0-9' <"$WORK/display")
        [[ -n "$num" ]] && break
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$num" ]] || fail "no virtual display could be started ($(tail -3 "$WORK/xvfb.log" 2>/dev/null))"
    xdpyinfo -display ":$num" >/dev/null 2>&1 || fail "the virtual display :$num does not answer"
    export DISPLAY=":$num"
    say "virtual display $DISPLAY, ${SCREEN_W}x${SCREEN_H}"
}

stop_display() {
    if [[ -n "$XVFB_PID" ]] && kill -0 "$XVFB_PID" 2>/dev/null; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
    fi
    XVFB_PID=""
}

# --- The game in the window -----------------------------------------------------
# Becomes (exec) the command after it, in WORK, with the environment of the
# game in a window on the virtual display; call it in a subshell, as in
# "(run_in_window "$GAME" ARGS...) &", so that the process is the game itself.
#   SDL_VIDEODRIVER=x11: the X display, whatever else the desktop has.
#   SDL_AUDIODRIVER=dummy: a silent sound device; without it a machine with
#     no sound card shows an error box that waits for a click.
#   HB_NO_MESSAGE_BOX=1: should the sound fail anyway, the reason goes to
#     standard error only.
#   ASAN_OPTIONS: in a build with -DHB_SANITIZE=ON leak checking is off
#     unless ASAN_OPTIONS says otherwise: the X11, D-Bus and Mesa libraries
#     SDL loads at run time and unloads at exit leave a few blocks behind
#     that the leak checker cannot even name.
#   XDG_DATA_HOME, XDG_CONFIG_HOME: the records table, the settings and the
#     controls file of these runs live in the temporary folder, never in
#     the user's own.
# The environment in EXTRA_ENV (NAME=VALUE ..., split at the spaces) comes
# on top of this.
run_in_window() {
    # shellcheck disable=SC2086
    cd "$WORK" && unset WAYLAND_DISPLAY &&
        exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HB_NO_MESSAGE_BOX=1 \
            XDG_DATA_HOME="$WORK/data" XDG_CONFIG_HOME="$WORK/config" \
            ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" ${EXTRA_ENV:-} "$@"
}

# Starts the game as the run $1 with the arguments after it and waits for
# its window (wait_for_window). It writes its last frame to WORK/$1-frame.png
# (--screenshot) and its output as GAME_LOG says. Sets RUN, LABEL, GAME_PID
# and WID.
start_game() {
    RUN=$1
    shift
    LABEL=""
    if [[ "$NAME_RUNS" == yes ]]; then LABEL="$RUN: "; fi
    if [[ -n "$GAME_LOG" ]]; then
        (run_in_window "$GAME" --screenshot "$RUN-frame.png" "$@" >>"$WORK/$GAME_LOG" 2>&1) &
    else
        (run_in_window "$GAME" --screenshot "$RUN-frame.png" "$@" >"$WORK/$RUN.out" 2>"$WORK/$RUN.err") &
    fi
    GAME_PID=$!
    wait_for_window
}

# Waits up to 15 seconds for the game's window and sets WID. Only a window on
# screen counts: one the game made and dropped again before showing it must
# not be taken for it. Without a window manager nobody hands out the focus:
# gives it to the game, with the pointer over it, so that its timer runs.
wait_for_window() {
    WID=$(timeout 15 xdotool search --sync --onlyvisible --name "^${CAPTION}\$" 2>/dev/null | head -1) || true
    [[ -n "$WID" ]] || fail "${LABEL}no window named \"$CAPTION\" appeared within 15 seconds"
    xdotool mousemove $((SCREEN_W / 2)) $((SCREEN_H / 2)) >/dev/null 2>&1 || true
    xdotool windowfocus --sync "$WID" >/dev/null 2>&1 || xdotool windowfocus "$WID" >/dev/null 2>&1 || true
}

# Reads where the game's window is: sets WINDOW_SIZE (WxH) and WINDOW_POS (X,Y).
window_geometry() {
    local geometry
    geometry=$(xdotool getwindowgeometry "$WID")
    WINDOW_POS=$(sed -n 's/.*Position: \([0-9-]*,[0-9-]*\).*/\1/p' <<<"$geometry")
    WINDOW_SIZE=$(sed -n 's/.*Geometry: \([0-9]*x[0-9]*\).*/\1/p' <<<"$geometry")
}

# Holds the key $1 down for $2 seconds. The game reads the keyboard once a
# tick (every 15 ms): held for several ticks a key is surely seen, where
# "xdotool key" could press and release it between two ticks.
hold_key() {
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

# Presses Escape, which ends the game; fails unless it ends within 5 seconds
# with status 0.
end_game() {
    xdotool key Escape
    wait_for_end || fail "${LABEL}the game did not end within 5 seconds of Escape"
    [[ "$END_STATUS" == 0 ]] || fail "${LABEL}the game ended with status $END_STATUS after Escape"
}

# Waits up to 5 seconds for the game to end; false when it has not. Sets
# END_STATUS to its exit status and clears GAME_PID.
wait_for_end() {
    END_STATUS=""
    for _ in $(seq 50); do
        if ! kill -0 "$GAME_PID" 2>/dev/null; then
            END_STATUS=0
            wait "$GAME_PID" || END_STATUS=$?
            GAME_PID=""
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Kills the game, if it still runs (at exit, or to go on after a failure).
stop_game() {
    if [[ -n "$GAME_PID" ]] && kill -0 "$GAME_PID" 2>/dev/null; then
        kill -9 "$GAME_PID" 2>/dev/null || true
        wait "$GAME_PID" 2>/dev/null || true
    fi
    GAME_PID=""
}

# --- Screenshots and their measures ---------------------------------------------
# A screenshot of the whole display into the picture $1.
screenshot() { import -window root "$1" 2>/dev/null; }

# Takes screenshots into $2 until the check $1 holds for it, for up to 5
# seconds; the check is called as "$1 PICTURE ARGS...", with the arguments
# after $2. Fails at once should the game end meanwhile; returns 1 when the
# check never held.
wait_for_screen() {
    local check=$1 picture=$2
    shift 2
    for _ in $(seq 25); do
        kill -0 "$GAME_PID" 2>/dev/null || fail "${LABEL}the game ended unexpectedly"
        screenshot "$picture" && "$check" "$picture" "$@" && return 0
        sleep 0.2
    done
    return 1
}

# The measures take a picture $1 and, if given, the geometry $2 (WxH+X+Y) of
# the part of it to measure.
# The share (0 to 1) of the pixels near black.
black_share() {
    convert "$1" ${2:+-crop "$2" +repage} -fuzz 8% -fill white -opaque black -fill black +opaque white \
        -colorspace gray -format "%[fx:mean]" info:
}
# The share of the pixels strongly coloured (saturation over 30 %).
coloured_share() {
    convert "$1" ${2:+-crop "$2" +repage} -colorspace HSL -channel G -separate +channel -threshold 30% \
        -format "%[fx:mean]" info:
}
# The share of the pixels near the road's grey.
grey_share() {
    convert "$1" ${2:+-crop "$2" +repage} -fuzz 12% -fill white -opaque "rgb(90,90,90)" -fill black +opaque white \
        -colorspace gray -format "%[fx:mean]" info:
}
# The brightest channel value anywhere (0: all black).
brightest() { convert "$1" ${2:+-crop "$2" +repage} -format "%[max]" info:; }
# The mean brightness (0 to 1).
brightness() { convert "$1" ${2:+-crop "$2" +repage} -colorspace gray -format "%[fx:mean]" info:; }
# How many pixels differ between the pictures $1 and $2, of the same size
# (needs ImageMagick's compare).
differing() { compare -metric AE "$1" "$2" null: 2>&1; }
# True when the number $1 compares to $3 as $2 says (">=" or "<=").
holds() { awk -v a="$1" -v b="$3" -v op="$2" 'BEGIN { exit !((op == ">=") ? (a >= b) : (a <= b)) }'; }

# The checks of a picture $1 (cropped to $2, or whole with ""), for
# wait_for_screen; each leaves its measures in LAST_MEASURE for the messages.
LAST_MEASURE=""
is_title() {
    local b c
    b=$(black_share "$1" "$2") && c=$(coloured_share "$1" "$2") || return 1
    LAST_MEASURE="black $b, coloured $c"
    holds "$b" ">=" 0.75 && holds "$c" ">=" 0.01
}
is_game() {
    local b g
    b=$(black_share "$1" "$2") && g=$(grey_share "$1" "$2") || return 1
    LAST_MEASURE="black $b, road grey $g"
    holds "$g" ">=" 0.35 && holds "$b" "<=" 0.40
}
