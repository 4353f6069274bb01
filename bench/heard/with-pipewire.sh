#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command beside a private PipeWire (pipewire, wireplumber and its pulse service) with one
# null sink, "keylark_null", as the default: what Debian 12's desktop runs, for the benchmark.
#
#   bench/heard/with-pipewire.sh CMD [ARGS...]
set -u

dir=$(mktemp -d /tmp/keylark-pipewire-XXXXXX) || exit 1
chmod 700 "$dir"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export XDG_RUNTIME_DIR=$dir HOME=$dir
bus=$(dbus-daemon --session --fork --print-address=1 --print-pid=3 3>"$dir/bus.pid")
pids+=("$(cat "$dir/bus.pid")")
export DBUS_SESSION_BUS_ADDRESS=$bus
pipewire >"$dir/pipewire.log" 2>&1 &
pids+=($!)
sleep 0.3
wireplumber >"$dir/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse >"$dir/pipewire-pulse.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
done
pactl info 2>/dev/null | grep -q "on PipeWire" || { echo "PipeWire did not start" >&2; exit 1; }
pactl load-module module-null-sink sink_name=keylark_null channels=1 rate=48000 >/dev/null
pactl set-default-sink keylark_null
sleep 0.5
"$@"
