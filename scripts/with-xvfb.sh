#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Runs a command on an X server of its own (Xvfb), which picks a free display itself
# (-displayfd), so that any number of these may start at once (a parallel test run) without two
# taking the same display:
#
#   scripts/with-xvfb.sh [-s "SERVER ARGS"] CMD [ARGS...]
#
# SERVER ARGS default to "-screen 0 1280x1024x24". CMD sees the server as DISPLAY. A server
# that does not start is a failure that says so; the exit code is otherwise CMD's.
set -u

server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
    server_args=$2
    shift 2
fi
if [ $# -eq 0 ]; then
    echo "usage: $0 [-s \"SERVER ARGS\"] CMD [ARGS...]" >&2
    exit 2
fi

dir=$(mktemp -d /tmp/keylark-xvfb-XXXXXX) || exit 1
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# shellcheck disable=SC2086 # the server's arguments are words
Xvfb -displayfd 3 $server_args -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "FAIL: the X server did not start"
    cat "$dir/xvfb.log"
    exit 1
fi
export DISPLAY=:$(head -n 1 "$dir/display")
"$@"
