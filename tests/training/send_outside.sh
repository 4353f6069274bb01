#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Send practice from outside, as a user meets it: the real program under a private X server, with
# a private session bus and accessibility bus and a private PulseAudio server, driven by
# tests/training/send_outside.py (AT-SPI for the window's controls, XTest for the keys at chosen
# times), its sidetone recorded from the null sink's monitor.
#
#   send_outside.sh KEYLARK
#
# Exits 77 (skipped) when an X server, the sound server or the accessibility bus cannot be had.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
keylark=$1

if [ -z "${KEYLARK_SEND_X:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    exec env KEYLARK_SEND_X=1 "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" "$@"
fi
if [ -z "${KEYLARK_SEND_PULSE:-}" ]; then
    exec env KEYLARK_SEND_PULSE=1 "$root/scripts/with-pulse.sh" "$0" "$@"
fi
if [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "SKIP: no private PulseAudio server"
    exit 77
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: no at-spi-bus-launcher"; exit 77; }
/usr/bin/python3 -c "import pyatspi, Xlib.ext.xtest" 2>/dev/null ||
    { echo "SKIP: no python3-pyatspi or python3-xlib"; exit 77; }

work=$(mktemp -d /tmp/keylark-send-XXXXXX)
chmod 700 "$work"
bus="" rec="" app=""
cleanup() {
    for p in $app $rec $bus; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

"$launcher" --launch-immediately 2>/dev/null &
bus=$!
# The recorder at a real-time priority where that is allowed: one that misses its turn on a busy
# machine loses frames of what was played.
rt=()
chrt -f 20 true 2>/dev/null && rt=(chrt -f 20)
"${rt[@]}" parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
    --raw >"$work/send.raw" &
rec=$!
sleep 2.3  # the null sink wakes up for its reader
(
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
    export XDG_RUNTIME_DIR=$work
    exec "$keylark"
) 2>"$work/keylark.err" &
app=$!
if ! /usr/bin/python3 "$here/send_outside.py" "$work/send.raw"; then
    cat "$work/keylark.err" >&2
    [ -n "${KEYLARK_KEEP_RECORDING:-}" ] && cp "$work/send.raw" "$KEYLARK_KEEP_RECORDING"
    exit 1
fi
