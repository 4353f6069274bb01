#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# Slow peers from outside: the real program under an X server of its own, its receiver switched
# on as a user does it (its port typed, Esc). Ten, then twelve peers connect and each sends one
# byte, then one every 20 s (so the 30 s idle time-out never closes them); then a real message
# is sent. It must be received within 3 s (a slow connection gives way once it has waited a
# second), the count field must show its length, and that peers were turned away must be said
# in one box, once per round.
#
#   slow_peers.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_SLOW_INNER:-}" ]; then
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1600x1200x24" env KEYLARK_SLOW_INNER=1 \
        "$here/../../scripts/with-pulse.sh" "$0" "$@"
fi

. "$here/../tools/outside.sh"
boxes() { xdotool search --all --onlyvisible --pid "$pid" --name '^keylark$' 2>/dev/null | sort; }
clipboard() { timeout 20 xclip -o -selection clipboard 2>/dev/null; }

start_with_network_window
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
click "$net" 130 82  # the receiver's port field
xdotool key ctrl+a
xdotool type --delay 20 "$port"
xdotool key Escape  # switches the receiver on
for _ in $(seq 50); do
    ss -ltn "sport = :$port" | grep -q LISTEN && break
    sleep 0.1
done
ss -ltn "sport = :$port" | grep -q LISTEN || fail "the receiver does not listen on $port after Esc"

# slow COUNT: that many peers, each a byte now and one every 20 s, for a minute at most.
slow() {
    /usr/bin/python3 - "$port" "$1" <<'PY' &
import socket, sys, time
port, count = int(sys.argv[1]), int(sys.argv[2])
peers = []
for _ in range(count):
    s = socket.create_connection(("127.0.0.1", port))
    s.sendall(b"x")
    peers.append(s)
end = time.time() + 60
while time.time() < end:
    time.sleep(20)
    for s in peers:
        try:
            s.sendall(b"x")
        except OSError:
            pass
PY
    slow_pid=$!
    pids+=("$slow_pid")
}

# The real message; prints how long until the receiver closed its connection [ms].
real() {
    /usr/bin/python3 - "$port" <<'PY'
import socket, sys, time
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])))
start = time.monotonic()
s.sendall(b"cq\r\nde\r\n")
s.shutdown(socket.SHUT_WR)
s.settimeout(20)
try:
    while s.recv(4096):
        pass
except OSError:
    pass
print(int((time.monotonic() - start) * 1000))
PY
}

round() {
    local count=$1
    slow "$count"
    sleep 2  # every peer connected (the listen queue may hold one back a second) and slow
    local took
    took=$(real)
    echo "$count slow peers: the real message was received in $took ms"
    [ "$took" -lt 3000 ] || fail "$count slow peers: the real message took $took ms"
    sleep 1
    [ "$(boxes | wc -l)" -eq 1 ] || fail "$count slow peers: $(boxes | wc -l) boxes, not one"
    local box
    box=$(boxes | head -1)
    xdotool windowfocus --sync "$box"
    xdotool key Return
    sleep 1.5
    [ -z "$(boxes)" ] || fail "$count slow peers: a second box follows the first"
    # The count field (Edit5, below the 20 px menu bar) shows the message's 6 characters.
    printf 'nothing' | xclip -selection clipboard
    click "$main" 270 324
    xdotool key ctrl+a ctrl+c
    sleep 0.3
    local count_field
    count_field=$(clipboard | sed -n 's/.*[^0-9]\([0-9][0-9]*\)$/\1/p')
    [ "$count_field" = 6 ] || fail "$count slow peers: the count field reads '$(clipboard)'"
    kill "$slow_pid"
    wait "$slow_pid" 2>/dev/null
    sleep 0.5  # the slow peers' connections end: the receiver is free again
}

round 10
round 12
echo "PASS"
