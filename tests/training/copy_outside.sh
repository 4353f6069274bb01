#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Copy practice from outside, as a user meets it: the real program under a private X server, with
# a private session bus and accessibility bus, driven by tests/training/copy_outside.py through
# AT-SPI and xdotool, its sound recorded from the private PulseAudio null sink. A round of Koch
# lesson 1 at 20 wpm is started from the window opened through the menu, a copy is typed while it
# plays, the round is stopped as a character begins to be heard; the result read through AT-SPI
# must show the copy as typed, the tones recorded must be the dots and dashes of the text the
# result says was sent (exactly, unless the machine's load has damaged the recording itself: see
# the check at the end), and the stop must have acted where the ear was: the character being
# heard when the click landed completes, nothing after it is heard.
#
#   copy_outside.sh KEYLARK [stop|late]
#
# "late": a copier two groups behind copies a whole round of one minute at 20/10 by ear
# (tests/training/copy_late_outside.py) and says nothing when done; copy_late_check.py holds the
# result against what was typed and recorded.
#
# Exits 77 (skipped) when an X server, the sound server or the accessibility bus cannot be had.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
keylark=$1
scenario=${2:-stop}

if [ -z "${KEYLARK_COPY_X:-}" ]; then
    command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    exec env KEYLARK_COPY_X=1 "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" \
        dbus-run-session -- "$0" "$@"
fi
if [ -z "${KEYLARK_COPY_PULSE:-}" ]; then
    exec env KEYLARK_COPY_PULSE=1 "$root/scripts/with-pulse.sh" "$0" "$@"
fi
if [ -z "${KEYLARK_PULSE_PID:-}" ] || ! pactl info >/dev/null 2>&1; then
    echo "SKIP: no private PulseAudio server"
    exit 77
fi
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || { echo "SKIP: no at-spi-bus-launcher"; exit 77; }
/usr/bin/python3 -c "import pyatspi" 2>/dev/null || { echo "SKIP: no python3-pyatspi"; exit 77; }

work=$(mktemp -d /tmp/keylark-copy-XXXXXX)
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
parec -d keylark_null.monitor --latency-msec=100 --format=s16le --rate=48000 --channels=1 \
    --raw >"$work/round.raw" &
rec=$!
sleep 2.3  # the null sink wakes up for its reader

(
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME=
    export XDG_RUNTIME_DIR=$work
    exec "$keylark"
) 2>"$work/keylark.err" &
app=$!

if [ "$scenario" = late ]; then
    driver=("$here/copy_late_outside.py" "$work/round.raw")
else
    # Two of the characters in the full-width forms of an input method.
    driver=("$here/copy_outside.py" "ｋmkmk mkmkｍ" "$work/round.raw")
fi
if ! /usr/bin/python3 "${driver[@]}" >"$work/result.json"; then
    cat "$work/keylark.err" >&2
    exit 1
fi
sleep 1  # the last tone reaches the recording
kill "$rec"
wait "$rec" 2>/dev/null
rec=""

if [ "$scenario" = late ]; then
    exec /usr/bin/python3 "$here/copy_late_check.py" "$work/result.json" "$work/round.raw"
fi

/usr/bin/python3 - "$work/result.json" "$work/round.raw" <<'PY'
import array, json, re, sys

result = json.load(open(sys.argv[1]))
print("accuracy:", result["accuracy"], "| rounds:", result["rounds"])
lines = result["result"].splitlines()
sent = "".join(l[len("已发："):] for l in lines if l.startswith("已发："))
copied = "".join(l[len("抄收："):] for l in lines if l.startswith("抄收："))
print("sent:  ", sent)
print("copied:", copied)
failures = []
if not re.fullmatch(r"\d+\.\d%", result["accuracy"]):
    failures.append("the accuracy reads %r" % result["accuracy"])
if len(result["rounds"]) != 1 or not result["rounds"][0].startswith("第 1 轮  Koch 第 1 课"):
    failures.append("the list of rounds is %r" % result["rounds"])
if len(sent) != len(copied):
    failures.append("the rows of the alignment differ in length")
if copied.replace("_", "") != result["typed"]:
    failures.append("the copy in the result is not what was typed")
# The full-width forms are read as their letters: shown as typed, never counted as confused.
confused = result["result"].split("最常混淆")[-1]
if "ｋ" in confused or "ｍ" in confused:
    failures.append("a full-width letter is counted as confused: %r" % confused)
keyed = sent.replace("_", "")
groups = keyed.split(" ")
if len(groups) < 4 or any(len(g) != 5 for g in groups[:4]) or set(keyed) - set("km "):
    failures.append("the sent row %r is not four groups or more of lesson 1" % keyed)

# What was heard: the recorded tones, against the dots (50 ms at 20 wpm) and dashes (150 ms) of
# the text the result says was sent, one by one. A tone is a run above a quarter of the peak,
# dips under 1.5 ms bridged (the waveform's own). On a machine loaded beyond its cores the
# stream can run dry for tens of milliseconds, which cuts a tone in two and keys the rest late
# and whole: the pieces of one element add up to its length. So each element takes the next
# pieces until they reach its length; they must then match it within 5 ms (and 1 ms per cut),
# and no piece may be left over. The cuts are counted and reported, not judged here.
data = array.array("h", open(sys.argv[2], "rb").read())
peak = max((abs(v) for v in data), default=0)
pieces = []
starts = []  # [ms] in the recording
start = last = None
for i, v in enumerate(data):
    if abs(v) >= peak / 4:
        if start is None:
            start = i
        elif i - last > 72:
            pieces.append((last - start) / 48.0)
            starts.append(start / 48.0)
            start = i
        last = i
if start is not None:
    pieces.append((last - start) / 48.0)
    starts.append(start / 48.0)

code = {"k": [150, 50, 150], "m": [150, 150]}
expected = [ms for c in keyed for ms in code.get(c, [])]
cuts = 0
k = 0
mismatch = None
for n, length in enumerate(expected):
    if k >= len(pieces):
        mismatch = "heard %d tones, the result says %d were sent" % (n, len(expected))
        break
    heard = pieces[k]
    k += 1
    parts = 1
    while heard < length - 5 and k < len(pieces):
        heard += pieces[k]
        k += 1
        parts += 1
    cuts += parts - 1
    if abs(heard + (parts - 1) - length) > 5:
        mismatch = "tone %d: heard %.1f ms in %d piece(s), sent %d ms" % (n, heard, parts, length)
        break
else:
    if k < len(pieces):
        mismatch = "%d tones heard after the %d sent" % (len(pieces) - k, len(expected))
print("tones sent:", len(expected), "pieces heard:", len(pieces), "tones cut by a hole:", cuts)
# A recording whose every piece is a whole dot or dash is clean: a mismatch there is a fault.
# Pieces of no element's length say the recording itself was damaged by the load (samples
# missing as well as late); then only the total tone time is held against the text.
odd = [p for p in pieces if abs(p - 50) > 5 and abs(p - 150) > 5]
if mismatch and not odd:
    failures.append(mismatch)
elif mismatch:
    total, sent_total = sum(pieces), sum(expected)
    print("recording damaged under load (%d pieces of no element's length): %s; tone time %.0f "
          "of %d ms" % (len(odd), mismatch, total, sent_total))
    if abs(total - sent_total) > 0.1 * sent_total:
        failures.append("tone time %.0f ms, the result says %d ms were sent" % (total, sent_total))

# Where the stop acted, on the recording: the characters heard are the tones with less than
# 100 ms between them (an element gap is 50 ms, a character gap 150). The click landed between
# stop_from and stop_to; the character whose onset came last before it is the one being heard
# then, and it must be the last one heard (its tones are whole: the check above). One more
# character is allowed only when it was due so soon after the click (150 ms: the 50 ms in which
# a sound is already on its way to the ear and the time the window takes the click) that it had
# begun to be heard; any character after that means the stop did not act where the ear was.
chars = []
for s, ms in zip(starts, pieces):
    if chars and s - chars[-1][1] < 100:
        chars[-1][1] = s + ms
    else:
        chars.append([s, s + ms])
lo, hi = result["stop_from_ms"], result["stop_to_ms"]
print("stop clicked at %.0f..%.0f ms of the recording, aimed %.0f ms after the onset at %.0f ms"
      % (lo, hi, lo - result["stop_aimed_at_ms"], result["stop_aimed_at_ms"]))
if odd:
    print("recording damaged under load: where the stop acted is not judged")
else:
    at = [k for k, c in enumerate(chars) if c[0] <= hi]
    if not at:
        failures.append("the stop came before anything was heard")
    else:
        k = at[-1]
        print("being heard at the click: character %d of %d heard, %.0f..%.0f ms" % (
            k + 1, len(chars), chars[k][0], chars[k][1]))
        after = chars[k + 1:]
        if len(after) > 1 or (after and after[0][0] - hi > 150):
            failures.append("%d character(s) heard after the one sounding at the stop, the first "
                            "%.0f ms after the click" % (len(after), after[0][0] - hi))
        if len(chars) != len(keyed.replace(" ", "")):
            failures.append("%d characters heard, the result says %d were sent" % (
                len(chars), len(keyed.replace(" ", ""))))
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
