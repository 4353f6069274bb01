#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command beside a private PulseAudio server with one null sink ("keylark_null"), so that
# the sound tests and the benchmark have a sound server to play to and record from:
#
#   scripts/with-pulse.sh CMD [ARGS...]
#
# The server gets its own runtime directory; CMD sees it through XDG_RUNTIME_DIR and
# PULSE_SERVER, and the server's pid as KEYLARK_PULSE_PID; KEYLARK_SOUND_SERVER is "pulse", and
# KEYLARK_SERVER_RESTART a command that starts the same server again after a test killed it (it
# prints the new server's pid once it answers). When no server can be started, one line says so
# and CMD runs without it (tests that need the server then skip and say why). The exit code is
# CMD's.
set -u

if [ $# -eq 0 ]; then
    echo "usage: $0 CMD [ARGS...]" >&2
    exit 2
fi

dir=$(mktemp -d /tmp/keylark-pulse-XXXXXX) || exec "$@"
chmod 700 "$dir"
mkdir -m 700 "$dir/pulse"
pid=""

cleanup() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    fi
    if [ -f "$dir/restarted" ]; then
        while read -r p; do kill "$p" 2>/dev/null; done <"$dir/restarted"
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Starts the server in this shell (not a subshell: the exit trap needs its pid); on failure
# leaves the reason in $reason.
reason=""
start_server() {
    command -v pulseaudio >/dev/null 2>&1 || { reason="no pulseaudio program"; return 1; }
    command -v pactl >/dev/null 2>&1 || { reason="no pactl program"; return 1; }
    cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/pulse/native
load-module module-null-sink sink_name=keylark_null rate=48000
set-default-sink keylark_null
PA
    # As root the server needs --system or -n with its own configuration; -n serves both.
    cat >"$dir/start.sh" <<START
#!/bin/sh
XDG_RUNTIME_DIR=$dir HOME=$dir PULSE_RUNTIME_PATH=$dir/pulse PULSE_STATE_PATH=$dir/state \\
    exec pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 \\
    --use-pid-file=no --disallow-exit --no-cpu-limit --log-target=file:"$dir/server.log" \\
    >/dev/null 2>&1
START
    cat >"$dir/restart.sh" <<RESTART
#!/bin/sh
# Starts the server again in the background; prints its pid once it answers.
setsid "$dir/start.sh" </dev/null >/dev/null 2>&1 &
echo \$! >>"$dir/restarted"
i=0
while [ \$i -lt 100 ]; do
    PULSE_SERVER=unix:$dir/pulse/native pactl info >/dev/null 2>&1 && { echo \$!; exit 0; }
    sleep 0.05
    i=\$((i + 1))
done
exit 1
RESTART
    chmod +x "$dir/start.sh" "$dir/restart.sh"
    "$dir/start.sh" &
    pid=$!
    local i
    for i in $(seq 1 100); do
        if PULSE_SERVER=unix:$dir/pulse/native pactl info >/dev/null 2>&1; then return 0; fi
        if ! kill -0 "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null
            pid=""
            reason="the server exited: $(tail -n 1 "$dir/server.log" 2>/dev/null)"
            return 1
        fi
        sleep 0.05
    done
    reason="the server did not answer within 5 s"
    return 1
}

if start_server; then
    export XDG_RUNTIME_DIR=$dir
    export PULSE_SERVER=unix:$dir/pulse/native
    export KEYLARK_PULSE_PID=$pid  # for tests that stop the server
    export KEYLARK_SOUND_SERVER=pulse
    export KEYLARK_SERVER_RESTART=$dir/restart.sh
else
    echo "with-pulse.sh: no private PulseAudio server ($reason); running without sound" >&2
fi

"$@"
status=$?
exit $status
