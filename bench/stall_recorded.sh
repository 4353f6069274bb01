#!/usr/bin/env bash
# A stall of the sound server, recorded: the timing benchmark's program keys 20 × "e" at 20 wpm
# into a private PulseAudio server, which is stopped (SIGSTOP) for STALL_S seconds (0.6 by
# default) in the middle of them; the sink's monitor is recorded and its tones are counted and
# measured against the keying engine's model. Every dot must be there, whole (length within
# ±1 ms, no hole inside a tone); the onsets after the stall are late by about the stall (one
# step), and exact before and after it. It says what it measured and exits with the verdict of
# that measurement (0: pass), also when the player reports a failure.
#
#   bench/stall_recorded.sh      (KEYLARK_BUILD=dir as bench/run.sh)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_pulse.sh"
stall=${STALL_S:-0.6}
. "$(cd "$(dirname "$0")" && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target keylark_bench >/dev/null
bench=$build/bench/keylark_bench
work=$(mktemp -d /tmp/keylark-stall-XXXXXX)
trap 'kill -CONT "$KEYLARK_PULSE_PID" 2>/dev/null; rm -rf "$work"' EXIT

parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
    --raw >"$work/rec.raw" &
rec=$!
sleep 2.3
"$bench" play --wpm 20 --rate 8000 --seconds 0 --text eeeeeeeeeeeeeeeeeeee \
    --model "$work/model" &
player=$!
sleep 1.5
kill -STOP "$KEYLARK_PULSE_PID"
sleep "$stall"
kill -CONT "$KEYLARK_PULSE_PID"
played=0
wait "$player" || played=$?
sleep 0.3
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true

# The analysis judges the recording: count, lengths, holes, and the onsets around one step.
stallMs=$(awk -v s="$stall" 'BEGIN { printf "%d", s * 1000 }')
verdict=0
"$bench" analyze --model "$work/model" --recording "$work/rec.raw" --stall-ms "$stallMs" \
    | tee "$work/result.txt" || verdict=$?
model=$(wc -l <"$work/model")
if [ "$played" -ne 0 ]; then
    echo "FAIL: the player exited with status $played (what it recorded is measured above)"
    exit 1
fi
if [ "$verdict" -ne 0 ]; then
    echo "FAIL: the recording of $model dots around a ${stall} s stall missed a target (above)"
    exit "$verdict"
fi
echo "PASS: all $model dots recorded whole around a ${stall} s stall"
