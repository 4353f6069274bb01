#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A failure inside a step as a listener meets it: "abcdefgh" at 12 wpm in the real program under
# a private X server, "x" typed into the sample-rate field while it plays. Recorded from the null
# sink and watched on the X server's screen every 2 ms: when the error box comes against the
# last tone heard, whether anything sounds while it is open, and a screenshot of the window with
# the box open ($OUT/box.png, OUT defaults to a temporary directory that is kept).
#
#   bench/heard/error_box.sh           (KEYLARK_BUILD=dir: a build of the program to use)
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
    export OUT=${OUT:-$(mktemp -d /tmp/keylark-error-box-XXXXXX)}
    export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORMTHEME=
    "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24 -fbdir $fb" \
        "$root/scripts/with-pulse.sh" "$0"
    exit $?
fi

work=$(mktemp -d /tmp/keylark-heard-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$OUT"
at() {
    eval "$(xdotool getwindowgeometry --shell "$win")"
    echo $((X + $1)) $((Y + HEIGHT - 502 + $2))
}
click() { xdotool mousemove $(at "$1" "$2") click 1; }

(exec "$KEYLARK") >"$work/keylark.log" 2>&1 &
app=$!
win=""
for _ in $(seq 50); do
    win=$(xdotool search --onlyvisible --name "Keylark" 2>/dev/null | head -1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
[ -z "$win" ] && { echo "no window"; exit 1; }
xdotool windowmove "$win" 0 0
sleep 0.5
click 300 100
xdotool type --delay 20 "abcdefgh"
# Where the box comes (over the middle of the window): a patch of the window that nothing else
# changes.
patch=$(at 318 230)
rm -f "$work/ready"
/usr/bin/python3 "$here/heard.py" watch keylark_null "$FBDIR/Xvfb_screen0" 7 "$work/seen.json" \
    "${patch% *},${patch#* },24,14" "$work/ready" &
watcher=$!
for _ in $(seq 100); do
    [ -e "$work/ready" ] && break
    sleep 0.05
done
click 57 256          # run
sleep 2.2             # into "c" (a: 0.95 s, b: 2.0 s after the click, as heard)
click 654 453         # Edit8, the sample rate
xdotool key ctrl+a
xdotool type "x"
sleep 2.5
import -window root "$OUT/box.png"
wait "$watcher"
xdotool key Return    # closes the box
sleep 0.5
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
/usr/bin/python3 - "$work/seen.json" <<'PY'
import json, sys
seen = json.load(open(sys.argv[1]))
tones, onsets, changes = seen["tones"], seen["onset_ns"], seen["changes_ns"]
if not changes:
    print("FAIL: no box came")
    sys.exit(1)
box = changes[0]
ends = [o + (b - a) * 1e9 / 48000 for (a, b), o in zip(tones, onsets)]
before = [i for i, o in enumerate(onsets) if o < box]
after = [i for i, o in enumerate(onsets) if o >= box]
print("tones heard before the box: %d; tones that began while it was open: %d" %
      (len(before), len(after)))
if before:
    print("box came %.0f ms after the last tone heard ended" % ((box - ends[before[-1]]) / 1e6))
PY
echo "screenshot with the box open: $OUT/box.png"
