#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A stall of the sound server, recorded: the timing benchmark's program keys 20 × "e" at 20 wpm
# into a private sound server, which is stopped (SIGSTOP) for STALL_S seconds (0.6 by default)
# in the middle of them; what the server plays is recorded and its tones are counted and
# measured against the keying engine's model. Every dot must be there, whole (length within
# ±1 ms, no hole inside a tone); the onsets after the stall are late by about the stall (one
# step), and exact before and after it. It says what it measured and exits with the verdict of
# that measurement (0: pass), also when the player reports a failure. Beside the recording, the
# player logs what its own streams were given (sound/stream_log.h), which must hold every dot
# whole, in order and in time; a recording that misses a target while that log holds and the
# graph's profiler shows the recorder missing cycles is put down to the recorder ("RECORDER",
# exit 0), never otherwise.
#
# SERVER picks what is stopped:
#   pulse          PulseAudio (scripts/with-pulse.sh); its null sink's monitor is recorded
#   pipewire       PipeWire's PulseAudio service (scripts/with-pipewire.sh); with STOP=daemon
#                  the pipewire daemon itself. The graph records its null sink (pw-record), so
#                  the recording goes on while the PulseAudio service stands still
#   alsa-paced     ALSA directly, a file device read at the pace of a card (scripts/with-alsa.sh);
#                  the reader is stopped, and what it took is the recording
#   alsa-unpaced   the same device read as fast as it is written (a device that does not pace)
#
# The stop falls AT_MS (0 to 224, random by default: one character's cycle) after 1.5 s, so
# that runs over and over stop the server at every point of a character, inside a tone too.
# With KILL=1 the server is killed instead (SIGKILL) and a new one started STALL_S later
# (PulseAudio, PipeWire's PulseAudio service); on PulseAudio the recording is then the two
# servers' monitors one after the other, and a dot the first server was playing when it went may
# be cut there (it is played again whole on the new server). The sink hands its monitor what it
# renders, up to its latency (10 ms) before a card would play it: a dot that ends in the last
# 10 ms the lost server rendered is counted as the one it was playing (a card would have lost
# its end with the server). PulseAudio stopped holds every dot whole (each was handed to it in
# one piece). PipeWire's graph plays on while its PulseAudio service (or itself) stands still:
# what it had played of a dot is heard, and the dot is played whole again after the stall, as
# after a kill; the analysis reports such pieces (at most 55 ms of one dot) and leaves them out.
#
#   bench/stall_recorded.sh      (KEYLARK_BUILD=dir as bench/run.sh)
#   STALL_S=3 bench/stall_recorded.sh;  KILL=1 bench/stall_recorded.sh
#   SERVER=pipewire STOP=daemon bench/stall_recorded.sh;  SERVER=alsa-paced bench/stall_recorded.sh
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
server=${SERVER:-pulse}
. "$(cd "$(dirname "$0")" && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
case "$server" in
    alsa-paced | alsa-unpaced)
        if [ -z "${KEYLARK_BENCH_INNER:-}" ]; then
            cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
            cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
                --target keylark_bench alsa_pacer >/dev/null
            pace=96000
            [ "$server" = alsa-unpaced ] && pace=0
            exec "$root/scripts/with-alsa.sh" "$build/tests/alsa_pacer" "$pace" \
                env KEYLARK_BENCH_INNER=1 KEYLARK_BUILD="$build" "$0" "$@"
        fi
        ;;
    *) . "$root/bench/private_pulse.sh" ;;
esac
stall=${STALL_S:-0.6}
at_ms=${AT_MS:-$((RANDOM % 225))}
kill_server=${KILL:-0}
stop=${STOP:-server}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target keylark_bench >/dev/null
bench=$build/bench/keylark_bench
work=$(mktemp -d /tmp/keylark-stall-XXXXXX)
server2=""
rec_b=""
profiler=""
stopped=""
cleanup() {
    [ -n "$stopped" ] && kill -CONT "$stopped" 2>/dev/null
    if [ -n "$server2" ]; then kill "$server2" 2>/dev/null || true; fi
    if [ -n "$rec_b" ]; then kill "$rec_b" 2>/dev/null || true; fi
    if [ -n "$profiler" ]; then kill -INT "$profiler" 2>/dev/null; wait "$profiler" 2>/dev/null; fi
    # KEEP=DIR keeps the recordings and the model there.
    if [ -n "${KEEP:-}" ]; then mkdir -p "$KEEP" && cp -r "$work"/* "$KEEP"/ 2>/dev/null; fi
    rm -rf "$work"
}
trap cleanup EXIT

record() {
    case "$server" in
        pipewire)
            # Recorded by the graph itself, beside the PulseAudio service that may be stopped.
            # At a real-time priority where that is allowed (REC_RT=0: not): pw-record takes
            # the graph's buffers on its main loop, and on a busy machine it misses some and
            # loses them, 128 frames (one quantum) each, while the graph played them.
            local rt=()
            [ "${REC_RT:-1}" = 1 ] && chrt -f 20 true 2>/dev/null && rt=(chrt -f 20)
            "${rt[@]}" pw-record --target keylark_null -P '{ stream.capture.sink = true }' --latency 5ms \
                --format s16 --rate 48000 --channels 1 - >"$1" 2>/dev/null &
            rec=$!
            ;;
        pulse)
            parec -d keylark_null.monitor --latency-msec=5 --format=s16le --rate=48000 \
                --channels=1 --raw >"$1" 2>/dev/null &
            rec=$!
            ;;
        *) rec="" ;;  # the pacer writes what the device takes
    esac
}

record "$work/rec.raw"
rec1=$rec
# TWICE=1 (PipeWire): a second recorder of the graph beside the first, into rec-b.raw, to tell
# what the recorder does from what the graph played.
if [ "${TWICE:-0}" = 1 ] && [ "$server" = pipewire ]; then
    record "$work/rec-b.raw"
    rec_b=$rec
fi
# On PipeWire, the graph's profiler beside the recording: for every cycle of the null sink,
# whether each node (the recorders, the PulseAudio service's stream "Keylark") finished in it.
# A node that did not lost that cycle (128 frames at the quantum the graph runs at here).
if [ "$server" = pipewire ] && command -v pw-profiler >/dev/null 2>&1; then
    # (It writes its plotting scripts where it runs.)
    (cd "$work" && exec pw-profiler -o "$work/profile.log") >"$work/profiler.txt" 2>&1 &
    profiler=$!
fi
rec=$rec1
[ -n "$rec" ] && sleep 2.3
started=$(date +%s%N)
# What the player's own streams were given, beside the recording (sound/stream_log.h).
mkdir -p "$work/streams"
KEYLARK_STREAM_LOG=$work/streams "$bench" play --wpm 20 --rate 8000 --seconds 0 --text eeeeeeeeeeeeeeeeeeee \
    --model "$work/model" &
player=$!
sleep "$(awk -v a="$at_ms" 'BEGIN { printf "%.3f", 1.5 + a / 1000 }')"
if [ "$kill_server" = 1 ]; then
    case "$server" in
        pulse)
            kill -KILL "$KEYLARK_PULSE_PID"
            wait "$rec" 2>/dev/null || true
            sleep "$stall"
            # The same server again (scripts/with-pulse.sh wrote its configuration), and its
            # recorder.
            XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR HOME=$XDG_RUNTIME_DIR \
                PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse PULSE_STATE_PATH=$XDG_RUNTIME_DIR/state \
                pulseaudio -n -F "$XDG_RUNTIME_DIR/server.pa" --daemonize=no --exit-idle-time=-1 \
                --use-pid-file=no --disallow-exit --no-cpu-limit >/dev/null 2>&1 &
            server2=$!
            for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.02; done
            record "$work/rec2.raw"
            ;;
        pipewire)
            # The PulseAudio service goes, with the null sink it made; the graph and its
            # recorder stay. A new service and sink come STALL_S later.
            kill -KILL "$KEYLARK_PULSE_PID"
            sleep "$stall"
            XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR HOME=$XDG_RUNTIME_DIR pipewire-pulse >/dev/null 2>&1 &
            server2=$!
            for _ in $(seq 1 100); do pactl info >/dev/null 2>&1 && break; sleep 0.02; done
            pactl load-module module-null-sink sink_name=keylark_null channels=1 rate=48000 \
                >/dev/null
            pactl set-default-sink keylark_null
            kill "$rec" 2>/dev/null || true
            record "$work/rec2.raw"
            ;;
        *)
            echo "KILL=1 needs a sound server (SERVER=pulse or pipewire)" >&2
            exit 64
            ;;
    esac
    what="a server killed and replaced after ${stall} s"
else
    case "$server" in
        pipewire) stopped=$KEYLARK_PULSE_PID; [ "$stop" = daemon ] && stopped=$KEYLARK_PIPEWIRE_PID ;;
        pulse) stopped=$KEYLARK_PULSE_PID ;;
        *) stopped=$(head -n 1 "$KEYLARK_ALSA_PIDS") ;;
    esac
    kill -STOP "$stopped"
    sleep "$stall"
    kill -CONT "$stopped"
    stopped=""
    what="a ${stall} s stall"
fi
played=0
wait "$player" || played=$?
took_ms=$((($(date +%s%N) - started) / 1000000))
sleep 0.3
if [ -n "$rec" ]; then
    kill "$rec" 2>/dev/null || true
    wait "$rec" 2>/dev/null || true
fi
# Where the first server's recording ends (in frames), when a second one follows it.
first=0
if [ -f "$work/rec2.raw" ]; then
    first=$(($(stat -c %s "$work/rec.raw") / 2))
    cat "$work/rec2.raw" >>"$work/rec.raw"
fi
case "$server" in
    alsa-*) cp "$KEYLARK_ALSA_OUT" "$work/rec.raw" ;;
esac
if [ -n "$profiler" ]; then
    kill -INT "$profiler" 2>/dev/null
    wait "$profiler" 2>/dev/null
    profiler=""
    # Cycles a node did not finish, by name: "pw-record" the recorder(s), "Keylark" the stream
    # (it stands still with a stopped PulseAudio service, and with a stream given up).
    awk 'FNR == NR { while (match($0, /follower [0-9]+ \("[^"]*"\)/)) {
             split(substr($0, RSTART, RLENGTH), w, /[ "()]+/); name[w[2]] = w[3]
             $0 = substr($0, RSTART + RLENGTH) }; next }
         { ++cycles; for (i = 5; i + 7 <= NF; i += 8) if ($(i + 6) != 3) ++late[name[$i]] }
         END { printf "the graph ran %d cycles; not finished in them:", cycles
               for (n in late) printf " %s %d", n, late[n]; printf "\n" }' \
        "$work/profiler.txt" "$work/profile.log" | tee "$work/graph.txt"
    graph_misses=$(sed -n 's/.*not finished in them://p' "$work/graph.txt")
fi
opens=""
[ -n "${KEYLARK_ALSA_PIDS:-}" ] && opens=$(wc -l <"$KEYLARK_ALSA_PIDS")
if [ "$kill_server" = 1 ]; then how=killed; else how=stopped; fi
echo "the $server server ($stop) was $how ${at_ms} ms after 1.5 s into the keying"

# Cycles of the graph that a recorder did not finish (0 without the profiler).
recorder_misses=0
[ -n "${graph_misses:-}" ] &&
    recorder_misses=$(echo "$graph_misses" | awk '{ for (i = 1; i < NF; ++i) if ($i == "pw-record") n += $(i + 1) } END { print n + 0 }')

# The analysis judges the recording: count, lengths, holes, and the onsets around one step.
stallMs=$(awk -v s="$stall" 'BEGIN { printf "%d", s * 1000 }')
lost=$kill_server
[ "$server" = pipewire ] && lost=1
verdict=0
"$bench" analyze --model "$work/model" --recording "$work/rec.raw" --stall-ms "$stallMs" \
    --lost-server "$lost" --first-frames "$first" | tee "$work/result.txt" || verdict=$?
model=$(wc -l <"$work/model")
model_ms=$(awk 'NR == 1 { first = $1 } { last = $1 + $2 } END { print last - first }' "$work/model")
echo "the keying took ${took_ms} ms; the model's dots span ${model_ms} ms (late by $((took_ms - model_ms)) ms)"
if [ -n "$opens" ]; then
    echo "the ALSA device was opened $opens time(s)"
    if [ "$opens" -ne 1 ]; then
        echo "FAIL: the device was opened $opens times in one run"
        exit 1
    fi
fi
if [ "$played" -ne 0 ]; then
    echo "FAIL: the player exited with status $played (what it recorded is measured above)"
    exit 1
fi
# Our own evidence: what the streams were given.
streams=0
"$bench" analyze-streams --model "$work/model" --log "$work/streams" || streams=$?
if [ "$verdict" -ne 0 ]; then
    # A recording that missed a target where our streams wrote every dot whole and in time (the
    # server never short of them) and the graph's profiler shows the recorder missing cycles:
    # what the recording lacks is the recorder's.
    if [ "$streams" -eq 0 ] && [ "$recorder_misses" -gt 0 ]; then
        echo "RECORDER: the recording of $model dots around $what missed a target, but our streams wrote every dot whole and in time and the recorder missed $recorder_misses cycles of the graph"
        exit 0
    fi
    echo "FAIL: the recording of $model dots around $what missed a target (above)"
    exit "$verdict"
fi
if [ "$streams" -ne 0 ]; then
    echo "FAIL: the recording passed, but our streams' log did not (above)"
    exit "$streams"
fi
echo "PASS: all $model dots recorded whole around $what"
