#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Checks the running program from outside, as a user would meet it: the real keylark binary
# under a private X server, clicked with xdotool, its sound recorded from a private PulseAudio
# null sink.
#   1. Input first: "00000" at 12 wpm, run, pause clicked 0.45 s later (during the first "0"):
#      the recording must hold that character's 5 tones and nothing more.
#   2. Close request: the same, with the window closed 0.45 s after the run click: 5 tones, and
#      the process gone within a second of the close.
#
#   bench/outside/run.sh        (KEYLARK_BUILD=dir: a build of the program to use)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ -z "${KEYLARK_OUTSIDE_INNER:-}" ]; then
    . "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
    build=${KEYLARK_BUILD:-$(bench_build_dir outside "$root")}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 6 --target keylark x_close_window >/dev/null
    export KEYLARK_OUTSIDE_INNER=1 KEYLARK=$build/app/keylark
    export CLOSE_REQUEST=$build/tests/x_close_window
    export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORMTHEME=
    "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" "$root/scripts/with-pulse.sh" "$0"
    exit $?
fi

work=$(mktemp -d /tmp/keylark-outside-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0

# Clicks a control at its place in the window's client area (the menu bar above it).
click() {
    local win=$1 x=$2 y=$3
    eval "$(xdotool getwindowgeometry --shell "$win")"
    local menu=$((HEIGHT - 502))
    xdotool mousemove $((X + x)) $((Y + menu + y)) click 1
}

one_run() {
    local what=$1
    parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
        --raw >"$work/$what.raw" &
    local rec=$!
    sleep 2.3  # the null sink wakes up for its reader
    (exec "$KEYLARK") 2>/dev/null &
    local app=$!
    local win=""
    for _ in $(seq 50); do
        win=$(xdotool search --onlyvisible --name "Keylark" 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -z "$win" ] && { echo "$what: no window"; kill "$rec" "$app"; return 1; }
    sleep 0.5
    click "$win" 300 100          # the practice text box
    xdotool type --delay 20 "00000"
    sleep 0.3
    click "$win" 57 256           # Button1, run
    sleep 0.45
    local closed_at=""
    if [ "$what" = pause ]; then
        click "$win" 145 256      # Button4, pause
    else
        "$CLOSE_REQUEST" "$win"
        closed_at=$(date +%s%N)
    fi
    local gone_ns=""
    for _ in $(seq 60); do
        if [ "$what" = close ] && [ -z "$gone_ns" ]; then
            local state
            state=$(awk '{print $3}' "/proc/$app/stat" 2>/dev/null || echo gone)
            if [ "$state" = gone ] || [ "$state" = Z ]; then
                gone_ns=$(date +%s%N)
            fi
        fi
        sleep 0.05
    done
    kill "$rec" 2>/dev/null || true
    wait "$rec" 2>/dev/null || true
    if [ "$what" = pause ]; then
        kill "$app" 2>/dev/null || true
    fi
    wait "$app" 2>/dev/null || true
    local tones
    tones=$(/usr/bin/python3 "$here/count_tones.py" "$work/$what.raw")
    case $tones in
        "tones=5 "*) ;;
        *) echo "FAIL: $what: expected the 5 tones of one \"0\""; status=1 ;;
    esac
    if [ "$what" = close ]; then
        # The close is handled when the character that is sounding ends (steps block): at
        # 12 wpm the run click's lead-in step takes 250 ms, the step timer 125 ms more, and the
        # "0" step 250 ms of gap and 1582 ms of tones, so the step boundary comes 2207 ms after
        # the run click, 1757 ms after the close request. The process must be gone within a
        # second of that.
        if [ -z "$gone_ns" ]; then
            echo "$what: $tones; the process did not exit"
            echo "FAIL: close: the process is still running"
            status=1
            return
        fi
        local after_close_ms=$(((gone_ns - closed_at) / 1000000))
        echo "$what: $tones exit_after_close_ms=$after_close_ms" \
            "exit_after_step_boundary_ms=$((after_close_ms - 1757))"
        if [ "$after_close_ms" -gt $((1757 + 1000)) ]; then
            echo "FAIL: close: the process did not exit within a second of the step boundary"
            status=1
        fi
    else
        echo "$what: $tones"
    fi
}

one_run pause
one_run close
exit $status
