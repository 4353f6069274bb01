#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A close during a long character, judged on what is heard: the real program keys "0" at 5 wpm
# (five dashes of 600 ms on the sound card) into a private sound server whose null sink is
# recorded; 1.1 s after the first tone is heard (inside the second dash) the main window is
# closed as a window manager closes it. The program must be gone within a second; the recording
# must hold the first dash whole, the second ending there with a short fade (no click: the
# tone's envelope falls from its full height to silence over a few milliseconds, not from one
# sample to the next), and nothing after it.
#
#   close_during_a_character.sh PROGRAM X_CLOSE_WINDOW
# KEYLARK_SHOT=file.png keeps a picture of the screen before the run click, KEYLARK_KEEP=file.raw
# the recording (48 kHz, 16-bit mono) of a failed run.
set -u
program=$1
closer=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_CLOSE_TONE_INNER:-}" ]; then
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" env KEYLARK_CLOSE_TONE_INNER=1 \
        "$here/../../scripts/with-pulse.sh" "$0" "$@"
fi
if [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "SKIP: no private PulseAudio server"
    exit 77
fi

. "$here/../tools/outside.sh"
# A failed run keeps its recording where KEYLARK_KEEP says.
keep() { [ -n "${KEYLARK_KEEP:-}" ] && cp "$runtime/heard.raw" "$KEYLARK_KEEP"; }

rate=48000
parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=$rate --channels=1 --raw \
    >"$runtime/heard.raw" &
recorder=$!
pids+=("$recorder")
sleep 2.3  # the null sink wakes from its idle blocks

(exec "$program" >"$runtime/keylark.log" 2>&1) &
pid=$!
pids+=("$pid")
win=$(window_of "$pid" '^Keylark') || fail "no main window"
xdotool windowmove "$win" 0 0
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$win")"
menu=$((HEIGHT - 502))  # the menu bar's height: the client area is 502 px high
# Below the menu bar.
at() { click "$win" "$1" $((menu + $2)); }
at 200 100  # the practice text
xdotool type --delay 20 '0'
at 457 287  # Edit2, the speed (the spacing field follows it)
xdotool key ctrl+a
xdotool type --delay 20 '5'
sleep 0.2
# The first tone heard: the file as it grows (parec writes every 5 ms).
heard_from=$(stat -c %s "$runtime/heard.raw")
[ -n "${KEYLARK_SHOT:-}" ] && import -window root "$KEYLARK_SHOT"
at 57 256  # Button1, run
onset=
for _ in $(seq 500); do
    if /usr/bin/python3 - "$runtime/heard.raw" "$heard_from" <<'EOF'; then
import array, sys
with open(sys.argv[1], "rb") as f:
    f.seek(int(sys.argv[2]))
    data = f.read()
samples = array.array("h", data[: len(data) // 2 * 2])
sys.exit(0 if any(abs(s) > 300 for s in samples) else 1)
EOF
        onset=$(now_ms)
        break
    fi
    sleep 0.01
done
[ -n "$onset" ] || { keep; fail "no tone heard after the run click"; }
sleep 1.1
"$closer" "$win"
closed=$(now_ms)
while alive "$pid"; do
    [ $(($(now_ms) - closed)) -gt 1000 ] && fail "the program still runs 1 s after the close request"
    sleep 0.02
done
gone=$(($(now_ms) - closed))
sleep 0.5
kill "$recorder"
wait "$recorder" 2>/dev/null

# What was heard: the tones (runs of samples above a quarter of the peak, joined across the dips
# at the zero crossings), and the envelope of the last one's end in 0.5 ms blocks.
/usr/bin/python3 - "$runtime/heard.raw" "$heard_from" "$rate" "$gone" <<'EOF'
import array, sys
path, start, rate, gone = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with open(path, "rb") as f:
    f.seek(start)
    data = f.read()
s = array.array("h", data[: len(data) // 2 * 2])
peak = max(abs(x) for x in s)
threshold = peak / 4
join = rate * 3 // 1000
tones = []
for i, x in enumerate(s):
    if abs(x) > threshold:
        if tones and i - tones[-1][1] <= join:
            tones[-1][1] = i
        else:
            tones.append([i, i])
ms = lambda frames: 1000.0 * frames / rate
lengths = ", ".join("%.1f" % ms(b - a) for a, b in tones)
print("exited %s ms after the close; tones heard [ms]: %s" % (gone, lengths))
fails = []
if len(tones) != 2:
    fails.append("expected the first dash and the cut second, heard %d tones" % len(tones))
else:
    if abs(ms(tones[0][1] - tones[0][0]) - 600) > 10:
        fails.append("the first dash is not whole")
    if not 100 < ms(tones[1][1] - tones[1][0]) < 590:
        fails.append("the second dash was not cut short")
    # The envelope: the largest |sample| of each 0.5 ms block from the end of the last tone.
    block = rate // 2000
    end = tones[1][1]
    env = []
    i = end - 40 * block
    while i < min(len(s), end + 40 * block):
        env.append(max(abs(x) for x in s[i : i + block]))
        i += block
    full = max(env)
    last_full = max(k for k, e in enumerate(env) if e >= 0.9 * full)
    silent = next((k for k in range(last_full, len(env)) if env[k] < 0.02 * full), None)
    if silent is None:
        fails.append("the last tone does not end in silence")
    else:
        fade = (silent - last_full) * 0.5
        print("the last tone falls from its full height to silence in %.1f ms" % fade)
        if fade < 2:
            fails.append("the last tone ends with a click (%.1f ms from full height to silence)" % fade)
        if fade > 40:
            fails.append("the last tone's end is no short fade (%.1f ms)" % fade)
    after = [x for x in s[end + 40 * block :] if abs(x) > 0.02 * full]
    if after:
        fails.append("%d samples heard after the last tone" % len(after))
for f in fails:
    print("FAIL: " + f)
sys.exit(1 if fails else 0)
EOF
status=$?
[ "$status" -eq 0 ] || { keep; fail "the recording"; }
echo "PASS"
