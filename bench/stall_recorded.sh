#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A stall of the sound server, recorded: the timing benchmark's program keys 20 × "e" at 20 wpm
# into a private PulseAudio server, which is stopped (SIGSTOP) for STALL_S seconds (0.6 by
# default) in the middle of them; the sink's monitor is recorded and its tones are counted and
# measured against the keying engine's model. Every dot must be there, whole (length within
# ±1 ms, no hole inside a tone); the onsets after the stall are late by about the stall (one
# step), and exact before and after it. It says what it measured and exits with the verdict of
# that measurement (0: pass), also when the player reports a failure.
#
# The stop falls AT_MS (0 to 224, random by default: one character's cycle) after 1.5 s, so
# that runs over and over stop the server at every point of a character, inside a tone too.
# With KILL=1 the server is killed instead (SIGKILL) and a new one started STALL_S later; the
# recording is then the two servers' monitors one after the other, and a dot the first server
# was playing when it went may be cut there (it is played again whole on the new server). The
# sink hands its monitor what it renders, up to its latency (10 ms) before a card would play it:
# a dot that ends in the last 10 ms the lost server rendered is counted as the one it was playing
# (a card would have lost its end with the server). A server that only stopped holds every dot
# whole (each was handed to it in one piece).
#
#   bench/stall_recorded.sh      (KEYLARK_BUILD=dir as bench/run.sh)
#   STALL_S=3 bench/stall_recorded.sh;  KILL=1 bench/stall_recorded.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_pulse.sh"
stall=${STALL_S:-0.6}
at_ms=${AT_MS:-$((RANDOM % 225))}
kill_server=${KILL:-0}
. "$(cd "$(dirname "$0")" && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target keylark_bench >/dev/null
bench=$build/bench/keylark_bench
work=$(mktemp -d /tmp/keylark-stall-XXXXXX)
server2=""
cleanup() {
    kill -CONT "$KEYLARK_PULSE_PID" 2>/dev/null || true
    if [ -n "$server2" ]; then kill "$server2" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

record() {
    parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
        --raw >"$1" 2>/dev/null &
    rec=$!
}

record "$work/rec.raw"
sleep 2.3
"$bench" play --wpm 20 --rate 8000 --seconds 0 --text eeeeeeeeeeeeeeeeeeee \
    --model "$work/model" &
player=$!
sleep "$(awk -v a="$at_ms" 'BEGIN { printf "%.3f", 1.5 + a / 1000 }')"
if [ "$kill_server" = 1 ]; then
    kill -KILL "$KEYLARK_PULSE_PID"
    wait "$rec" 2>/dev/null || true
    sleep "$stall"
    # The same server again (scripts/with-pulse.sh wrote its configuration), and its recorder.
    XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR HOME=$XDG_RUNTIME_DIR PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse \
        PULSE_STATE_PATH=$XDG_RUNTIME_DIR/state \
        pulseaudio -n -F "$XDG_RUNTIME_DIR/server.pa" --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --disallow-exit --no-cpu-limit >/dev/null 2>&1 &
    server2=$!
    for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.02; done
    record "$work/rec2.raw"
    what="a server killed and replaced after ${stall} s"
else
    kill -STOP "$KEYLARK_PULSE_PID"
    sleep "$stall"
    kill -CONT "$KEYLARK_PULSE_PID"
    what="a ${stall} s stall"
fi
played=0
wait "$player" || played=$?
sleep 0.3
kill "$rec" 2>/dev/null || true
wait "$rec" 2>/dev/null || true
# Where the first server's recording ends (in frames), when a second one follows it.
first=0
if [ -f "$work/rec2.raw" ]; then
    first=$(($(stat -c %s "$work/rec.raw") / 2))
    cat "$work/rec2.raw" >>"$work/rec.raw"
fi
if [ "$kill_server" = 1 ]; then how=killed; else how=stopped; fi
echo "the server was $how ${at_ms} ms after 1.5 s into the keying"

# The analysis judges the recording: count, lengths, holes, and the onsets around one step.
stallMs=$(awk -v s="$stall" 'BEGIN { printf "%d", s * 1000 }')
verdict=0
"$bench" analyze --model "$work/model" --recording "$work/rec.raw" --stall-ms "$stallMs" \
    --lost-server "$kill_server" --first-frames "$first" | tee "$work/result.txt" || verdict=$?
model=$(wc -l <"$work/model")
if [ "$played" -ne 0 ]; then
    echo "FAIL: the player exited with status $played (what it recorded is measured above)"
    exit 1
fi
if [ "$verdict" -ne 0 ]; then
    echo "FAIL: the recording of $model dots around $what missed a target (above)"
    exit "$verdict"
fi
echo "PASS: all $model dots recorded whole around $what"
