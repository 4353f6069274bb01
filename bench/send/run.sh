#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The send practice's sidetone from outside, beside xcwcp's "Receive Keyed CW" mode in the same
# run: on a private X server, each program's keying window is opened, its CPU measured while it
# stands open and idle, then the space bar (a straight key) is pressed through XTest at chosen
# times, and the tones of the recording of the private null sink's monitor are matched with the
# presses: press to onset and release to the tone's end (median, p95, max), on PulseAudio and on
# PipeWire's PulseAudio service. The recorder (parec, 5 ms, at a real-time priority where
# allowed) is in the figures for both programs alike; the wall time of a sample is bounded from
# the times the recording grows (tests/training/copy_outside_common.py).
#
#   bench/send/run.sh        (SERVERS="pulse pipewire", PRESSES=60, IDLE_S=10;
#                             KEYLARK_BUILD=dir: a build of the program to use;
#                             KEEP=1: the rows as JSON; KEEP_RECORDING=file)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

if [ -z "${KEYLARK_SEND_INNER:-}" ]; then
    command -v xcwcp >/dev/null || { echo "xcwcp is not installed (Debian package xcwcp)"; exit 1; }
    . "$root/bench/build_dir.sh"
    build=${KEYLARK_BUILD:-$(bench_build_dir send "$root")}
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" -j 6 --target keylark >/dev/null
    out=$(mktemp /tmp/keylark-send-bench-XXXXXX.json)
    for server in ${SERVERS:-pulse pipewire}; do
        KEYLARK_SEND_INNER=1 KEYLARK=$build/app/keylark OUT=$out \
            "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" dbus-run-session -- \
            "$root/scripts/with-$server.sh" "$0"
    done
    /usr/bin/python3 - "$out" <<'PY'
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
print("%-9s %-8s %7s %5s %6s | %-26s | %-26s | %-10s | %s" % ("server", "program", "presses",
      "miss", "clicks", "press->onset ms med/p95/max", "release->end ms med/p95/max",
      "idle CPU %", "sink latency ms"))
for r in rows:
    f = lambda d: "%6.1f %6.1f %6.1f" % (d["median"], d["p95"], d["max"]) if d["n"] else "-"
    print("%-9s %-8s %7d %5d %6d | %-26s | %-26s | %-10.2f | %s" % (r["server"], r["program"],
          r["presses"], r["not_heard"], r["clicks"], f(r["onset_ms"]), f(r["end_ms"]),
          r["idle_cpu_percent"], r["sink_latency_ms"]))
PY
    [ -n "${KEEP:-}" ] && cat "$out"
    rm -f "$out"
    exit 0
fi

work=$(mktemp -d /tmp/keylark-send-XXXXXX)
chmod 700 "$work"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
/usr/libexec/at-spi-bus-launcher --launch-immediately 2>/dev/null &
pids+=($!)
rt=()
chrt -f 20 true 2>/dev/null && rt=(chrt -f 20)

"${rt[@]}" parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 \
    --channels=1 --raw >"$work/run.raw" &
pids+=($!)
sleep 2.3  # the null sink wakes up for its reader
/usr/bin/python3 "$here/sidetone_latency.py" "$work/run.raw" "$work" "$KEYLARK" >>"$OUT" ||
    { cat "$work"/*.log >&2; exit 1; }
# KEEP_RECORDING=FILE: the recording of the last server's run.
if [ -n "${KEEP_RECORDING:-}" ]; then cp "$work/run.raw" "$KEEP_RECORDING"; fi
