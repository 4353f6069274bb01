#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The real window keying across a stall of its sound path, as a listener meets it: "eeeeeeeeee"
# at 12 wpm under a private X server, its sound recorded and its progress count (Edit6) watched
# on the X server's screen every 2 ms (bench/heard/heard.py). 1.7 s after the run click the
# sound path is stopped (SIGSTOP) for 2.5 s:
#   SERVER=pulse      the PulseAudio server (scripts/with-pulse.sh); its monitor is recorded
#   SERVER=pipewire   PipeWire's PulseAudio service (scripts/with-pipewire.sh); the graph records
#                     its null sink, and plays on meanwhile
#   SERVER=alsa       the reader behind ALSA's default device, a file device paced like a card
#                     (scripts/with-alsa.sh, the build's alsa_pacer in KEYLARK_ALSA_PACER); what
#                     it takes is the recording
# The window must answer during the stall: the count field (Edit5, the text's length) copied to
# the clipboard with Ctrl+C and read back by another client within a second. The displays must follow the ear: every
# change of the count comes when its step begins to be heard (the end of the dot before it, or,
# for the first, a character gap before the first dot), none while the stall holds what is
# heard, and every dot is heard whole (a piece of the one PipeWire was playing at the stop, then
# that dot again whole, is the documented exception and is left out).
#
#   window_across_a_stall.sh PROGRAM
# KEYLARK_KEEP=dir keeps the recording's analysis (seen.json) of a failed run.
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
server=${SERVER:-pulse}

if [ -z "${KEYLARK_STALL_WINDOW_X:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    fb=$(mktemp -d /tmp/keylark-stall-fb-XXXXXX)
    trap 'rm -rf "$fb"' EXIT
    "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24 -fbdir $fb" \
        env KEYLARK_STALL_WINDOW_X=1 FBDIR="$fb" "$0" "$@"
    exit $?
fi
if [ -z "${KEYLARK_STALL_WINDOW_SOUND:-}" ]; then
    if [ "$server" = alsa ]; then
        [ -x "${KEYLARK_ALSA_PACER:-}" ] || { echo "SKIP: no alsa_pacer"; exit 77; }
        exec env KEYLARK_STALL_WINDOW_SOUND=1 "$root/scripts/with-alsa.sh" \
            "$KEYLARK_ALSA_PACER" 96000 "$0" "$@"
    fi
    exec env KEYLARK_STALL_WINDOW_SOUND=1 "$root/scripts/with-$server.sh" "$0" "$@"
fi
case "$server" in
    alsa)
        [ -n "${KEYLARK_ALSA_OUT:-}" ] || { echo "SKIP: no private ALSA device"; exit 77; }
        sink=file:$KEYLARK_ALSA_OUT
        ;;
    pipewire)
        [ -n "${KEYLARK_PULSE_PID:-}" ] && pactl info >/dev/null 2>&1 ||
            { echo "SKIP: no private PipeWire graph"; exit 77; }
        command -v pw-record >/dev/null || { echo "SKIP: no pw-record"; exit 77; }
        sink=pw:keylark_null
        ;;
    *)
        [ -n "${KEYLARK_PULSE_PID:-}" ] && pactl info >/dev/null 2>&1 ||
            { echo "SKIP: no private PulseAudio server"; exit 77; }
        sink=keylark_null
        ;;
esac
for tool in xdotool xclip; do
    command -v $tool >/dev/null || { echo "SKIP: no $tool"; exit 77; }
done

. "$root/tests/tools/outside.sh"
stopped=""
stall_cleanup() {
    [ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null
    outside_cleanup
}
trap stall_cleanup EXIT

speed=12
text=eeeeeeeeee
stall_s=2.5

(exec "$program" >"$runtime/keylark.log" 2>&1) &
pid=$!
pids+=("$pid")
win=$(window_of "$pid" '^Keylark') || fail "no main window"
xdotool windowmove "$win" 0 0
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
menu=$((HEIGHT - 502))  # the menu bar's height: the client area is 502 px high
at() { click "$win" "$1" $((menu + $2)); }
at 457 287  # Edit2, the speed (the spacing field follows it)
xdotool key ctrl+a
xdotool type --delay 20 "$speed"
at 300 100  # the practice text
xdotool type --delay 20 "$text"

# The recording and Edit6, the progress count (inside its border), on the screen.
seconds=9
/usr/bin/python3 "$root/bench/heard/heard.py" watch "$sink" "$FBDIR/Xvfb_screen0" "$seconds" \
    "$runtime/seen.json" "$((X + 225)),$((Y + menu + 335)),91,18" "$runtime/ready" &
watcher=$!
pids+=("$watcher")
for _ in $(seq 100); do
    [ -e "$runtime/ready" ] && break
    sleep 0.05
done
[ -e "$runtime/ready" ] || fail "the recorder did not start"
printf 'nothing copied' | xclip -selection clipboard
at 57 256  # Button1, run
sleep 1.5   # (the click itself took 0.2 s)
case "$server" in
    alsa) stopped=$(tail -n 1 "$KEYLARK_ALSA_PIDS") ;;
    *) stopped=$KEYLARK_PULSE_PID ;;
esac
[ -n "$stopped" ] || fail "the ALSA device was not opened"
kill -STOP "$stopped"
stop_ms=$(now_ms)
sleep 0.3
# The window answers while its sound path stands still: its count field copied, and read back.
at 270 304
xdotool key ctrl+a ctrl+c
asked_ms=$(now_ms)
copied=""
for _ in $(seq 100); do
    copied=$(timeout 2 xclip -o -selection clipboard 2>/dev/null)
    [ -n "$copied" ] && [ "$copied" != "nothing copied" ] && break
    sleep 0.01
done
answer_ms=$(($(now_ms) - asked_ms))
remaining=$(awk -v s="$stall_s" -v d="$(($(now_ms) - stop_ms))" 'BEGIN { r = s - d / 1000; print (r > 0 ? r : 0) }')
sleep "$remaining"
kill -CONT "$stopped"
cont_ms=$(now_ms)
stopped=""
echo "the $server sound path stood still for $((cont_ms - stop_ms)) ms; the window answered a copy in ${answer_ms} ms (\"$copied\")"
[[ "$copied" == *"${#text}"* ]] || fail "the window did not answer during the stall (clipboard: \"$copied\")"
[ "$answer_ms" -lt 1000 ] || fail "the window took ${answer_ms} ms to answer during the stall"
wait "$watcher" || fail "the recorder failed"

# now_ms is the wall clock; the watcher stamps with the monotonic clock: both are taken now.
offset_ms=$(/usr/bin/python3 -c 'import time; print(int(time.time() * 1000 - time.monotonic() * 1000))')
/usr/bin/python3 - "$runtime/seen.json" "$speed" "$((stop_ms - offset_ms))" \
    "$((cont_ms - offset_ms))" "${#text}" "$server" <<'EOF'
import json, sys
seen = json.load(open(sys.argv[1]))
wpm, stop, cont, count = int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
pipewire = sys.argv[6] == "pipewire"
# A tone is whole within 2 ms. On PipeWire its length is not judged here: a recorder of the graph
# on a busy machine misses cycles of it (128 frames, 2.7 ms each) and loses their frames, even at
# a real-time priority (measured: up to four in a dot on two busy cores). The stall bench judges
# the dots there, beside the program's own log of its streams.
slack = 2
# A dot as the program keys it (most tones are whole), and the character gap (as the program's
# rhythm tests take it).
lengths = sorted((b - a) / 48.0 for a, b in seen["tones"])
dot_ms = lengths[len(lengths) // 2] if lengths else 0
gap_ms = 3000 / wpm
# Tones [ms of the monotonic clock, as heard, and their lengths].
tones = [(o / 1e6, e / 1e6, (b - a) / 48.0)
         for (a, b), o, e in zip(seen["tones"], seen["onset_ns"], seen["end_ns"])]
# PipeWire's graph plays on while its PulseAudio service stands still: a piece of the dot sounding
# at the stop is heard, ending there, and that dot is played again whole after it. The piece is
# left out.
pieces = []
if pipewire and len(tones) == count + 1:
    pieces = [t for t in tones if stop - 50 <= t[1] <= stop + 120][:1]
whole = [t for t in tones if t not in pieces]
changes = [c / 1e6 for c in seen["changes_ns"]]
print("tones heard [ms long]: " + " ".join("%.1f" % t[2] for t in tones))
fails = []
if len(whole) != count or (not pipewire and any(abs(t[2] - dot_ms) > slack for t in whole)):
    fails.append("expected %d whole dots of %.0f ms" % (count, dot_ms))
# When each step begins to be heard: a character gap before the first dot, then the end of the
# dot before it; the run ends when the last dot has been heard. (The run click itself changes the
# count before the first step.)
begins = [whole[0][0] - gap_ms] + [t[1] for t in whole] if whole else []
# A change of the count is stamped within 2 ms; what is heard within the recorder's chunk
# (5 ms) and the device's or the recorder's own latency.
tolerance = 100
shown = [c for c in changes if begins and begins[0] - tolerance <= c <= begins[-1] + tolerance]
leads = []
for b in begins:
    near = [c for c in shown if abs(c - b) <= tolerance]
    leads.append(min((c - b for c in near), key=abs) if near else None)
print("each step's display against when it began to be heard [ms]: " +
      " ".join("-" if v is None else "%+.0f" % v for v in leads))
if any(v is None for v in leads):
    fails.append("a step's display did not change when it began to be heard")
stray = [c for c in shown if all(abs(c - b) > tolerance for b in begins)]
if stray:
    fails.append("the display changed when no step began to be heard, at %s ms"
                 % " ".join("%+.0f" % (c - stop) for c in stray) + " from the stop")
for f in fails:
    print("FAIL: " + f)
sys.exit(1 if fails else 0)
EOF
status=$?
if [ "$status" -ne 0 ]; then
    [ -n "${KEYLARK_KEEP:-}" ] && mkdir -p "$KEYLARK_KEEP" && cp "$runtime/seen.json" "$KEYLARK_KEEP/"
    fail "the displays did not follow what was heard"
fi
echo PASS
