#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The table of stops × servers × results: bench/stall_recorded.sh over every sound path
# (PulseAudio; PipeWire's PulseAudio service and the PipeWire daemon; ALSA direct, paced like a
# card and not paced), stops of 0.6, 3 and 10 s at POSITIONS (ms into a character's 225 ms
# cycle), and a kill and restart of each server. One line per run, from its recording:
#
#   PASS        every dot once, whole, late by one step
#   EXCEPTION   the server's graph had played part of the dot it was playing (a piece of at
#               most 55 ms); the dot was played again whole after it, every other dot once
#   RECORDER    the recording missed a target, but the program's own log of its streams shows
#               every dot written whole, in order and in time, and the graph's profiler shows
#               the recorder missing cycles
#   FAIL        anything else (the run's own lines are kept in the work directory)
#
#   bench/stall_table.sh        (KEYLARK_BUILD=dir as bench/run.sh; POSITIONS="0 56 112 168",
#                               STALLS="0.6 3 10", SERVERS="pulse pipewire alsa-paced alsa-unpaced")
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
positions=${POSITIONS:-0 56 112 168}
stalls=${STALLS:-0.6 3 10}
out=$(mktemp -d /tmp/keylark-stall-table-XXXXXX)
echo "runs kept in $out"
printf '%-14s %-7s %-6s %-5s %-10s %-9s %s\n' server stop stall at result late_ms notes
run() {
    local server=$1 stop=$2 stall=$3 at=$4 kill=$5
    local log=$out/$server-$stop-$stall-$at-$kill.txt
    # Each run's recordings, model and stream log are kept beside its lines.
    SERVER=$server STOP=$stop STALL_S=$stall AT_MS=$at KILL=$kill KEEP=${log%.txt} \
        "$root/bench/stall_recorded.sh" >"$log" 2>&1
    local status=$?
    local result=FAIL
    if [ $status -eq 0 ]; then
        result=PASS
        grep -q "pieces of a dot" "$log" && result=EXCEPTION
        grep -q "rendered, not yet played" "$log" && result=EXCEPTION
        grep -q "^RECORDER:" "$log" && result=RECORDER
    fi
    local late
    late=$(sed -n 's/.*(late by \(-\{0,1\}[0-9]*\) ms).*/\1/p' "$log")
    local notes
    notes=$(grep -E "pieces of a dot|rendered, not yet|FAIL:|opened" "$log" | head -n 2 | tr '\n' ' ')
    # What the program's streams were given: dots heard from them, and the server short of them.
    notes+=$(sed -n 's/^our streams: \([0-9]*\); dots heard from them \([0-9]* of [0-9]*\).*ran short \(.*\)$/ [streams \1, dots \2, server short \3]/p' "$log")
    notes+=$(grep -m 2 "ran short inside a dot" "$log" | sed 's/^ */ [/; s/$/]/' | tr -d '\n')
    # On PipeWire: the graph's cycles that the recorder or the stream did not finish.
    notes+=$(sed -n 's/.*not finished in them:\(.*\)/ [graph misses:\1]/p' "$log")
    local what=$stop
    [ "$kill" = 1 ] && what=kill
    printf '%-14s %-7s %-6s %-5s %-10s %-9s %s\n' "$server" "$what" "$stall" "$at" "$result" \
        "${late:-?}" "$notes"
}
servers=${SERVERS:-pulse pipewire alsa-paced alsa-unpaced}
for server in $servers; do
    stops=server
    [ "$server" = pipewire ] && stops="server daemon"
    for stop in $stops; do
        for stall in $stalls; do
            for at in $positions; do run "$server" "$stop" "$stall" "$at" 0; done
        done
    done
done
for server in $servers; do
    case "$server" in
        pulse | pipewire) for at in $positions; do run "$server" server 0.6 "$at" 1; done ;;
    esac
done
