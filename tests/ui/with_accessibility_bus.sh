#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command as on a desktop with a screen reader: a private session bus, the accessibility
# bus on it, an X server of its own, and Qt's bridge to that bus switched on.
#   with_accessibility_bus.sh COMMAND [ARGS...]
#
# Several of these may run at once (a parallel test run): the accessibility bus's socket lives
# in the runtime directory, so each run has a runtime directory of its own (the sound server
# stays reachable through PULSE_SERVER), and the X server (scripts/with-xvfb.sh) picks a free
# display itself.
set -euo pipefail
if [ -z "${KEYLARK_ACCESSIBILITY_BUS:-}" ]; then
    runtime=$(mktemp -d /tmp/keylark-a11y-XXXXXX)
    chmod 700 "$runtime"
    trap 'rm -rf "$runtime"' EXIT
    if [ -z "${PULSE_SERVER:-}" ] && [ -S "${XDG_RUNTIME_DIR:-/nonexistent}/pulse/native" ]; then
        export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native
    fi
    status=0
    KEYLARK_ACCESSIBILITY_BUS=$runtime XDG_RUNTIME_DIR=$runtime \
        dbus-run-session -- "$0" "$@" || status=$?
    exit "$status"
fi
runtime=$KEYLARK_ACCESSIBILITY_BUS

pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# Waits until a command succeeds (at most 10 s); false if it never does.
await() {
    for _ in $(seq 200); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.05
    done
    return 1
}

/usr/libexec/at-spi-bus-launcher --launch-immediately &
pids+=($!)
# The bus is there once the launcher answers for its address.
await dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress || {
    echo "FAIL: the accessibility bus did not start"
    exit 1
}

export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
export QT_QPA_PLATFORM=xcb
"$(dirname "$0")/../../scripts/with-xvfb.sh" "$@"
