#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command beside a private PipeWire graph as a GNOME desktop runs it (the `pipewire`
# daemon, the `wireplumber` session manager and PipeWire's PulseAudio service `pipewire-pulse`),
# with one null sink ("keylark_null") made the default, so that the sound tests and benchmarks
# can play to PipeWire and record from it exactly as they do with scripts/with-pulse.sh:
#
#   scripts/with-pipewire.sh CMD [ARGS...]
#
# Everything gets a private runtime directory and a private D-Bus session. CMD sees the runtime
# directory through XDG_RUNTIME_DIR and PULSE_SERVER, the PulseAudio service's pid as
# KEYLARK_PULSE_PID (the process a test stops to stall "the server") and the daemon's as
# KEYLARK_PIPEWIRE_PID; KEYLARK_SOUND_SERVER is "pipewire", and KEYLARK_SERVER_RESTART a command
# that starts the PulseAudio service and its null sink again after a test killed it (it prints
# the new service's pid once it answers). When the graph cannot be started,
# one line says so and CMD runs without it (tests that need a server then skip and say why).
# The exit code is CMD's.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

dir=$(mktemp -d /tmp/keylark-pipewire-XXXXXX) || exec "$@"
chmod 700 "$dir"
mkdir -m 700 "$dir/pulse" "$dir/config" "$dir/state"
pids=()
bus_pid=""

cleanup() {
    local p
    for p in "${pids[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
    for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    if [ -f "$dir/restarted" ]; then
        while read -r p; do kill "$p" 2>/dev/null; done <"$dir/restarted"
    fi
    [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

reason=""
start_graph() {
    local p
    for p in pipewire wireplumber pipewire-pulse pactl dbus-daemon; do
        command -v "$p" >/dev/null 2>&1 || { reason="no $p program"; return 1; }
    done
    local bus
    bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null) ||
        { reason="no private D-Bus session"; return 1; }
    DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
    bus_pid=$(echo "$bus" | sed -n 2p)
    export DBUS_SESSION_BUS_ADDRESS
    # Each program in the foreground, in this shell (the exit trap needs their pids).
    local env=(env XDG_RUNTIME_DIR="$dir" HOME="$dir" XDG_CONFIG_HOME="$dir/config"
        XDG_STATE_HOME="$dir/state" PIPEWIRE_RUNTIME_DIR="$dir" DISPLAY= PULSE_SERVER=)
    "${env[@]}" pipewire >"$dir/pipewire.log" 2>&1 &
    KEYLARK_PIPEWIRE_PID=$!
    pids+=("$!")
    # The others connect to the daemon's socket: it must be there first.
    local i
    for i in $(seq 1 100); do
        [ -S "$dir/pipewire-0" ] && break
        sleep 0.02
    done
    "${env[@]}" wireplumber >"$dir/wireplumber.log" 2>&1 &
    pids+=("$!")
    cat >"$dir/restart.sh" <<RESTART
#!/bin/sh
# Starts the PulseAudio service again in the background, with its null sink as the default;
# prints its pid once it answers.
DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS ${env[*]} setsid pipewire-pulse \\
    </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
pid=\$!
echo \$pid >>"$dir/restarted"
export PULSE_SERVER=unix:$dir/pulse/native
i=0
while [ \$i -lt 100 ]; do
    if pactl info >/dev/null 2>&1; then
        pactl load-module module-null-sink sink_name=keylark_null channels=1 rate=48000 \\
            >/dev/null 2>&1
        pactl set-default-sink keylark_null >/dev/null 2>&1
        echo \$pid
        exit 0
    fi
    sleep 0.05
    i=\$((i + 1))
done
exit 1
RESTART
    chmod +x "$dir/restart.sh"
    "${env[@]}" pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
    KEYLARK_PULSE_PID=$!
    pids+=("$!")
    for i in $(seq 1 100); do
        if PULSE_SERVER=unix:$dir/pulse/native pactl info >/dev/null 2>&1; then break; fi
        for p in "${pids[@]}"; do
            if ! kill -0 "$p" 2>/dev/null; then
                reason="a program of the graph exited: $(tail -q -n 1 "$dir"/*.log 2>/dev/null | tr '\n' ' ')"
                return 1
            fi
        done
        sleep 0.05
    done
    [ "$i" -lt 100 ] || { reason="the PulseAudio service did not answer within 5 s"; return 1; }
    local server=unix:$dir/pulse/native
    PULSE_SERVER=$server pactl load-module module-null-sink sink_name=keylark_null channels=1 \
        rate=48000 >/dev/null 2>&1 || { reason="no null sink could be loaded"; return 1; }
    # The session manager takes a moment to see the new sink.
    for i in $(seq 1 100); do
        PULSE_SERVER=$server pactl set-default-sink keylark_null >/dev/null 2>&1 &&
            [ "$(PULSE_SERVER=$server pactl get-default-sink 2>/dev/null)" = keylark_null ] && return 0
        sleep 0.05
    done
    reason="the null sink did not become the default"
    return 1
}

if start_graph; then
    export XDG_RUNTIME_DIR=$dir
    export PIPEWIRE_RUNTIME_DIR=$dir
    export PULSE_SERVER=unix:$dir/pulse/native
    export KEYLARK_PULSE_PID KEYLARK_PIPEWIRE_PID
    export KEYLARK_SOUND_SERVER=pipewire
    export KEYLARK_SERVER_RESTART=$dir/restart.sh
else
    echo "with-pipewire.sh: no private PipeWire graph ($reason); running without sound" >&2
fi

"$@"
status=$?
exit $status
