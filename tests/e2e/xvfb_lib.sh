# Virtual X displays for the end-to-end checks, sourced by them. The caller
# defines say and fail, and sets WORK (a temporary folder) and XVFB_PID ("").

# Starts a display of $1 x $2 pixels on a free number: Xvfb picks the number
# itself (-displayfd) and writes it once it is ready, so that no other run
# choosing at the same moment can take it. Exports DISPLAY.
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
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    XVFB_PID=""
}
