#!/usr/bin/env bash
# Copy practice from outside, as a user meets it: the real program under a private X server, with
# a private session bus and accessibility bus, driven by tests/practice/copy_outside.py through
# AT-SPI and xdotool, its sound recorded from the private PulseAudio null sink. A round of Koch
# lesson 1 at 40 wpm is started from the window opened through the menu, a copy is typed while it
# plays, the round is stopped; the result read through AT-SPI must show the copy as typed, and
# the tones recorded must be exactly the dots and dashes of the text the result says was sent.
#
#   copy_outside.sh KEYLARK
#
# Exits 77 (skipped) when an X server, the sound server or the accessibility bus cannot be had.
set -u
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
keylark=$1

if [ -z "${KEYLARK_COPY_X:-}" ]; then
    command -v xvfb-run >/dev/null || { echo "SKIP: no xvfb-run"; exit 77; }
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    exec env KEYLARK_COPY_X=1 xvfb-run -a -s "-screen 0 1280x1024x24" \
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

if ! /usr/bin/python3 "$here/copy_outside.py" "kmkmk mkmkm" >"$work/result.json"; then
    cat "$work/keylark.err" >&2
    exit 1
fi
sleep 1  # the last tone reaches the recording
kill "$rec"
wait "$rec" 2>/dev/null
rec=""

/usr/bin/python3 - "$work/result.json" "$work/round.raw" <<'PY'
import array, json, re, sys

result = json.load(open(sys.argv[1]))
print("accuracy:", result["accuracy"], "| rounds:", result["rounds"])
lines = result["result"].splitlines()
sent = "".join(l[len("发: "):] for l in lines if l.startswith("发: "))
copied = "".join(l[len("抄: "):] for l in lines if l.startswith("抄: "))
print("sent:  ", sent)
print("copied:", copied)
failures = []
if not re.fullmatch(r"\d+\.\d %", result["accuracy"]):
    failures.append("the accuracy reads %r" % result["accuracy"])
if len(result["rounds"]) != 1 or not result["rounds"][0].startswith("第 1 轮  Koch 第 1 课"):
    failures.append("the list of rounds is %r" % result["rounds"])
if len(sent) != len(copied):
    failures.append("the rows of the alignment differ in length")
if copied.replace("_", "") != result["typed"]:
    failures.append("the copy in the result is not what was typed")
keyed = sent.replace("_", "")
if len(keyed) < 24 or set(keyed) - set("km "):
    failures.append("the sent row %r is not four groups or more of lesson 1" % keyed)

# What was heard: the recorded tones, read as dots (25 ms at 40 wpm) and dashes (75 ms). A tone
# is a run above a quarter of the peak, dips under 1.5 ms bridged (the waveform's own). On a
# machine loaded far beyond its cores the stream can run dry for tens of milliseconds, which cuts
# a tone in two without changing what was keyed: a piece that is no whole element is joined with
# the pieces after it until they make one. Such holes are counted and reported, not judged here.
data = array.array("h", open(sys.argv[2], "rb").read())
peak = max((abs(v) for v in data), default=0)
pieces = []
start = last = None
for i, v in enumerate(data):
    if abs(v) >= peak / 4:
        if start is None:
            start = i
        elif i - last > 72:
            pieces.append((last - start) / 48.0)
            start = i
        last = i
if start is not None:
    pieces.append((last - start) / 48.0)


def whole(ms):
    return abs(ms - 25) <= 5 or abs(ms - 75) <= 5


lengths = []
holes = 0
k = 0
while k < len(pieces):
    ms = pieces[k]
    k += 1
    while not whole(ms) and ms < 75 and k < len(pieces):
        ms += pieces[k]
        k += 1
        holes += 1
    lengths.append(ms)
heard = "".join("." if ms < 50 else "-" for ms in lengths)
expected = "".join({"k": "-.-", "m": "--"}.get(c, "") for c in keyed)
print("tones heard:", len(lengths), "expected:", len(expected), "tones cut by a hole:", holes)
if heard != expected:
    failures.append("heard %s, the result says %s was sent (%s)" % (heard, keyed, expected))
bad = ["%.1f" % ms for ms in lengths if not whole(ms)]
if bad:
    failures.append("tones of no element's length: %s" % bad)
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
PY
