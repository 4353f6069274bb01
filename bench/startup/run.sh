#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The main window's start-up benchmark: start-up to the first painted window, resident memory
# after start, CPU at rest and while keying at 20 wpm with the real sound output playing into a
# private null sink. Several runs, reported as distributions (min / median / max).
#
#   bench/startup/run.sh [RUNS] [IDLE_S] [KEYING_S]      (defaults 7, 10, 10)
#
# Targets: first window < 300 ms, idle CPU < 0.5 %, keying CPU < 3 % of one core.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${1:-7}
idle=${2:-10}
keying=${3:-10}
# Builds outside the checkout by default, one directory per checkout.
. "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
build=${KEYLARK_BENCH_BUILD:-$(bench_build_dir startup-bench "$root")}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)" --target keylark_startup_bench >/dev/null

. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/private_session.sh"

results=$runtime/results.txt
: >"$results"
# The launch time is taken inside the X server's and the sound server's session, just before the
# program starts.
launch='exec "$0" "$(date +%s%N)" "$1" "$2"'
for i in $(seq 1 "$runs"); do
    line=$("$root/scripts/with-xvfb.sh" -s "-screen 0 1024x768x24" "$root/scripts/with-pulse.sh" \
        bash -c "$launch" "$build/keylark_startup_bench" "$idle" "$keying" 2>/dev/null |
        grep '^first_frame_ms=' || true)
    echo "run $i: $line"
    echo "$line" >>"$results"
done

summary() {
    local key=$1 unit=$2
    tr ' ' '\n' <"$results" | grep "^$key=" | cut -d= -f2 | sort -g |
        awk -v k="$key" -v u="$unit" '{ v[NR] = $1 }
            END { if (NR == 0) exit;
                  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2;
                  printf "%-15s min %8s  median %8s  max %8s %s  (%d runs)\n", k, v[1], m, v[NR], u, NR }'
}
echo
summary first_frame_ms ms
summary rss_kib KiB
summary idle_cpu_pct "% of one core"
summary keying_cpu_pct "% of one core"
summary keying_ui_thread_cpu_pct "% of one core"
summary stream "(1: a sound stream was open while keying)"
