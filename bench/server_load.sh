#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The sound server's load while Keylark keys: the CPU share of a private PulseAudio server while
# the timing benchmark's program keys at 20 wpm, against the same server playing the same audio
# (the recording of that run) through a reference stream that asks for a 5 ms latency
# (pacat --latency-msec=5). Both with the monitor recorded, as the timing benchmark does.
#
#   bench/server_load.sh [SECONDS] [RUNS]      (defaults 15, 3; KEYLARK_BUILD=dir as bench/run.sh)
#
# Target: Keylark's figure within 1.5 times the reference's. Exits non-zero when it is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/private_pulse.sh"
seconds=${1:-15}
runs=${2:-3}

. "$(cd "$(dirname "$0")" && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target keylark_bench >/dev/null
bench=$build/bench/keylark_bench
work=$(mktemp -d /tmp/keylark-load-XXXXXX)
rec=""
trap '[ -n "$rec" ] && kill "$rec" 2>/dev/null; rm -rf "$work"' EXIT

ticks() { awk '{ print $14 + $15 }' "/proc/$KEYLARK_PULSE_PID/stat"; }
hz=$(getconf CLK_TCK)
now_ns() { date +%s%N; }

# Runs "$@" while the monitor is recorded to $1.raw; prints the server's CPU share [% of a core].
measure() {
    local out=$1
    shift
    parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
        --raw >"$out.raw" &
    rec=$!
    sleep 2.3
    local t0 n0 t1 n1
    t0=$(ticks)
    n0=$(now_ns)
    "$@" >/dev/null
    t1=$(ticks)
    n1=$(now_ns)
    kill "$rec" 2>/dev/null || true
    wait "$rec" 2>/dev/null || true
    rec=""
    awk -v d=$((t1 - t0)) -v hz="$hz" -v ns=$((n1 - n0)) 'BEGIN { printf "%.2f", 100 * d / hz / (ns / 1e9) }'
}

ours=()
reference=()
for i in $(seq 1 "$runs"); do
    a=$(measure "$work/ours$i" "$bench" play --wpm 20 --rate 8000 --seconds "$seconds" \
        --model "$work/model$i")
    # The same audio, as recorded, through the reference stream.
    b=$(measure "$work/ref$i" pacat --latency-msec=5 --format=s16le --rate=48000 --channels=1 \
        --raw "$work/ours$i.raw")
    echo "run $i: keylark $a %, reference (5 ms latency) $b % of one core"
    ours+=("$a")
    reference+=("$b")
done
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
m_ours=$(median "${ours[@]}")
m_ref=$(median "${reference[@]}")
ratio=$(awk -v a="$m_ours" -v b="$m_ref" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 99 }')
echo "median: keylark $m_ours %, reference $m_ref %, ratio $ratio (target <= 1.5)"
awk -v r="$ratio" 'BEGIN { exit !(r <= 1.5) }' && echo PASS || { echo "FAIL: the server works harder for Keylark"; exit 2; }
