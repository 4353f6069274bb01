#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The program keys into a private sound server, the server is stopped (SIGSTOP) while the stream
# plays, or before the stream is opened, and the window is closed as a window manager closes it:
# the process must be gone within a second either way (and so must not be held in the server's
# stream open or writes).
#
#   exit_with_stopped_server.sh KEYLARK SEND_CLOSE
#
# Runs under its own X server (scripts/with-xvfb.sh) and its own sound server: PulseAudio
# (with-pulse.sh), or with SERVER=pipewire PipeWire's PulseAudio service (with-pipewire.sh), so it
# stops nobody else's. With SERVER=alsa there is no server: ALSA's default device is a file device
# paced like a card by the reader PACER (with-alsa.sh, PACER the build's alsa_pacer in
# KEYLARK_ALSA_PACER), whose reader is stopped while the stream plays, or killed (a device that
# went); the device is opened by the run, so there is nothing to stop before it. Exits 77
# (skipped) when any of them cannot be had.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
keylark=$1
send_close=$2

if [ -z "${KEYLARK_E2E_X:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    exec env KEYLARK_E2E_X=1 "$root/scripts/with-xvfb.sh" -s "-screen 0 1024x768x24" "$0" "$@"
fi
server=${SERVER:-pulse}
if [ -z "${KEYLARK_E2E_PULSE:-}" ]; then
    if [ "$server" = alsa ]; then
        [ -x "${KEYLARK_ALSA_PACER:-}" ] || { echo "SKIP: no alsa_pacer"; exit 77; }
        exec env KEYLARK_E2E_PULSE=1 "$root/scripts/with-alsa.sh" "$KEYLARK_ALSA_PACER" 96000 \
            "$0" "$@"
    fi
    exec env KEYLARK_E2E_PULSE=1 "$root/scripts/with-$server.sh" "$0" "$@"
fi
if [ "$server" = alsa ]; then
    [ -n "${KEYLARK_ALSA_PIDS:-}" ] || { echo "SKIP: no private ALSA device"; exit 77; }
elif [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "SKIP: no private $server server"
    exit 77
fi
command -v xdotool >/dev/null || { echo "SKIP: no xdotool"; exit 77; }

runtime=$(mktemp -d /tmp/keylark-e2e-XXXXXX)
chmod 700 "$runtime"
pid=""
# What is stopped: the server, or the reader behind the ALSA device that the run opened.
stopped=${KEYLARK_PULSE_PID:-}
cleanup() {
    [ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

# Alive and not a zombie.
alive() {
    [ -r "/proc/$1/stat" ] || return 1
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

# The stream plays: a sink input of the server, or the device's reader at work (its output
# grows).
playing() {
    if [ "$server" = alsa ]; then
        local size
        size=$(stat -c %s "$KEYLARK_ALSA_OUT")
        sleep 0.1
        stopped=$(tail -n 1 "$KEYLARK_ALSA_PIDS" 2>/dev/null)
        [ -n "$stopped" ] && [ "$(stat -c %s "$KEYLARK_ALSA_OUT")" -gt "$size" ]
    else
        pactl list short sink-inputs | grep -q .
    fi
}

# One run: start the program, type a text, click run; with `when` = before the server is
# stopped before the click (the stream must then be opened from a server that does not answer),
# with `when` = after it is stopped once the stream plays, with `when` = gone the ALSA device's
# reader is killed once the stream plays. Then close the window.
run_once() {
    local when=$1
    local what="the $server server stopped before the run"
    [ "$when" = after ] && what="the $server server stopped while the stream played"
    [ "$server" = alsa ] && [ "$when" = after ] && what="the ALSA device's reader stopped while the stream played"
    [ "$when" = gone ] && what="the ALSA device's reader killed while the stream played"
    QT_QPA_PLATFORMTHEME= DBUS_SESSION_BUS_ADDRESS=disabled: "$keylark" >"$runtime/out.txt" 2>&1 &
    pid=$!
    local win
    win=$(timeout 10 xdotool search --sync --onlyvisible --name '^Keylark' | head -n 1)
    if [ -z "$win" ]; then
        echo "FAIL: the window did not appear"
        return 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$win")"
    local menu=$((HEIGHT - 502))
    xdotool windowfocus --sync "$win"
    xdotool mousemove --window "$win" 200 $((menu + 100)) click 1
    xdotool type --delay 5 'eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee'
    [ "$when" = before ] && kill -STOP "$stopped"
    xdotool mousemove --window "$win" 57 $((menu + 256)) click 1  # Button1, run
    sleep 1.5
    if [ "$when" != before ]; then
        if ! playing; then
            echo "FAIL: no sound stream is playing"
            return 1
        fi
        if [ "$when" = gone ]; then kill -KILL "$stopped"; else kill -STOP "$stopped"; fi
        sleep 0.5
    fi
    local start
    start=$(date +%s%N)
    "$send_close" "$win"
    while alive "$pid"; do
        if [ $(($(date +%s%N) - start)) -gt 5000000000 ]; then break; fi
        sleep 0.01
    done
    local ms=$((($(date +%s%N) - start) / 1000000))
    if alive "$pid"; then
        echo "FAIL: still running ${ms} ms after the close, $what"
        return 1
    fi
    wait "$pid"
    local status=$?
    pid=""
    kill -CONT "$stopped" 2>/dev/null
    echo "exited ${ms} ms after the close (status $status), $what"
    [ "$status" -eq 0 ] || { echo "FAIL: exit status $status"; cat "$runtime/out.txt"; return 1; }
    [ "$ms" -lt 1000 ] || { echo "FAIL: took longer than a second"; return 1; }
}

run_once after || exit 1
sleep 0.5
if [ "$server" = alsa ]; then
    run_once gone || exit 1
else
    run_once before || exit 1
fi
echo PASS
