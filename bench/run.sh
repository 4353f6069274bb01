#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Timing benchmark of the sound output: keys a known text through the real audio output to a
# private PulseAudio server's null sink, records the sink's monitor, finds the tone edges and
# compares them with the keying engine's own timeline model of the same text, at 5, 12, 20 and
# 40 wpm and sample rates 3000, 8000 and 44100 (12 wpm at 8000 and 40 wpm at 44100 over more
# than 60 s of text, the others over SHORT_S seconds).
#
#   bench/run.sh            (KEYLARK_BUILD=dir to use an existing build, SHORT_S=15 by default)
#
# Exits non-zero when a recording is silent, does not match the model, or misses a target.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_pulse.sh"

# Builds outside the checkout by default, one directory per checkout.
. "$(cd "$(dirname "$0")" && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target keylark_bench >/dev/null
bench=$build/bench/keylark_bench
work=$(mktemp -d /tmp/keylark-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
short=${SHORT_S:-15}

status=0
summary=()
run_one() {
    local wpm=$1 rate=$2 seconds=$3
    local tag="${wpm}wpm-${rate}Hz"
    echo "== $wpm wpm, sample rate $rate, about $seconds s of text =="
    # The recorder first: a null sink with no reader idles in 2-second blocks.
    parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
        --raw >"$work/$tag.raw" &
    local rec=$!
    sleep 2.3
    local played=0
    "$bench" play --wpm "$wpm" --rate "$rate" --seconds "$seconds" --model "$work/$tag.model" ||
        played=$?
    sleep 0.3
    kill "$rec" 2>/dev/null || true
    wait "$rec" 2>/dev/null || true
    local result=0
    if [ "$played" -ne 0 ]; then
        echo "FAIL: the bench program could not play"
        result=1
    else
        "$bench" analyze --model "$work/$tag.model" --recording "$work/$tag.raw" |
            tee "$work/$tag.txt" || result=$?
    fi
    [ "$result" -ne 0 ] && status=1
    summary+=("$(printf '%3s wpm %6s Hz  %s' "$wpm" "$rate" \
        "$(grep -E 'elements|length error|onset error|drift|holes|PASS|FAIL' "$work/$tag.txt" 2>/dev/null |
            sed -E 's/^[a-z ]+(\[ms\])?: ?//' | paste -sd ';' -)")")
}

for wpm in 5 12 20 40; do
    for rate in 3000 8000 44100; do
        seconds=$short
        if { [ "$wpm" = 12 ] && [ "$rate" = 8000 ]; } || { [ "$wpm" = 40 ] && [ "$rate" = 44100 ]; }; then
            seconds=62
        fi
        run_one "$wpm" "$rate" "$seconds"
    done
done

echo
echo "== Summary (elements over s; tone length error; onset error; drift; holes) =="
printf '%s\n' "${summary[@]}"
exit $status
