#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The window's keying as a listener meets it: the real program under a private X server, its
# fields and text typed and run clicked with xdotool, its sound recorded from a private null sink,
# its progress count watched on the X server's screen every 2 ms. A text with blanks at
# speeds with and without Farnsworth spacing; for each, the largest error of a recorded onset
# against the file the program renders of the same text (measured from the first onset: the
# rhythm), and how long before each character's first tone its display changed (its character
# gap: the step is heard from there).
#
#   bench/heard/run.sh                  on PulseAudio
#   SERVER=pipewire bench/heard/run.sh  on PipeWire's pulse service
#   SERVER=alsa bench/heard/run.sh      on ALSA without a server, paced like a card
#   STRESS=1 bench/heard/run.sh         with stress-ng --cpu $(nproc) running meanwhile
#   SPEAK=before bench/heard/run.sh     with speech before the tones (CheckBox4; the file is
#                                       rendered with --speak-before, and the speech's runs
#                                       count as sounds)
#   (KEYLARK_BUILD=dir: a build of the program to use)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [ -z "${KEYLARK_HEARD_INNER:-}" ]; then
    . "$root/bench/build_dir.sh"
    build=${KEYLARK_BUILD:-$(bench_build_dir heard "$root")}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 6 --target keylark >/dev/null
    fb=$(mktemp -d /tmp/keylark-heard-fb-XXXXXX)
    trap 'rm -rf "$fb"' EXIT
    export KEYLARK_HEARD_INNER=1 KEYLARK=$build/app/keylark FBDIR=$fb
    export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORMTHEME=
    server=("$root/scripts/with-pulse.sh")
    [ "${SERVER:-pulse}" = pipewire ] && server=("$here/with-pipewire.sh")
    [ "${SERVER:-pulse}" = alsa ] && server=("$here/with-paced-alsa.sh")
    "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24 -fbdir $fb" "${server[@]}" "$0"
    exit $?
fi

work=$(mktemp -d /tmp/keylark-heard-XXXXXX)
stress=""
cleanup() {
    [ -n "$stress" ] && kill "$stress" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
if [ -n "${STRESS:-}" ]; then
    stress-ng --cpu "$(nproc)" --quiet &
    stress=$!
fi
sink=${SINK:-keylark_null}
[ -n "${KEYLARK_ALSA_RECORDING:-}" ] && sink=file:$KEYLARK_ALSA_RECORDING

# A control at its place in the window's client area (the menu bar above it).
at() {
    local x=$1 y=$2
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo $((X + x)) $((Y + HEIGHT - 502 + y))
}
click() { xdotool mousemove $(at "$1" "$2") click 1; }
retype() {
    click "$1" "$2"
    xdotool key ctrl+a
    xdotool type --delay 20 "$3"
}

one() {
    local speed=$1 spacing=$2 text=$3 seconds=$4
    local gap=$((3000 / spacing))
    rm -f "$work/ready"
    [ -n "${KEYLARK_ALSA_RECORDING:-}" ] && rm -f "$KEYLARK_ALSA_RECORDING"
    (exec "$KEYLARK") >"$work/keylark.log" 2>&1 &
    local app=$!
    win=""
    for _ in $(seq 50); do
        win=$(xdotool search --onlyvisible --name "Keylark" 2>/dev/null | head -1 || true)
        [ -n "$win" ] && break
        sleep 0.1
    done
    [ -z "$win" ] && { echo "no window"; kill "$app"; return 1; }
    xdotool windowmove "$win" 0 0
    sleep 0.5
    retype 457 287 "$speed"    # Edit2 (speed; it copies itself into the spacing)
    retype 457 322 "$spacing"  # Edit3
    [ "${SPEAK:-}" = before ] && click 35 428  # CheckBox4, speech before the tones
    click 300 100              # the practice text box
    xdotool type --delay 20 "$text"
    # Edit6, the progress count (it changes at every step), inside its border.
    local field
    field=$(at 225 335)
    /usr/bin/python3 "$here/heard.py" watch "$sink" "$FBDIR/Xvfb_screen0" "$seconds" \
        "$work/seen.json" "${field% *},${field#* },91,18" "$work/ready" &
    local watcher=$!
    for _ in $(seq 100); do
        [ -e "$work/ready" ] && break
        sleep 0.05
    done
    click 57 256               # Button1, run
    wait "$watcher"
    kill "$app" 2>/dev/null || true
    wait "$app" 2>/dev/null || true
    printf '%s' "$text" >"$work/text"
    local speak=()
    [ "${SPEAK:-}" = before ] && speak=(--speak-before)
    "$KEYLARK" --render "$work/rendered.wav" --file-rate 48000 --text-file "$work/text" \
        --wpm "$speed" --spacing "$spacing" "${speak[@]}" >/dev/null 2>&1
    echo "== $speed/$spacing wpm, \"$text\"${STRESS:+, under stress-ng}${SPEAK:+, speech $SPEAK}, ${SERVER:-pulse}"
    /usr/bin/python3 "$here/heard.py" report "$work/seen.json" "$work/rendered.wav" "$gap"
}

# Speech makes every step longer.
more=1
[ -n "${SPEAK:-}" ] && more=2
one 12 12 "ee ee e  tt e" $((9 * more))
one 20 10 "ee ee e  tt e" $((10 * more))
one 40 15 "ee ee e  tt e" $((6 * more))
