#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A close request while a send waits for a name to resolve: run inside unanswered_dns.sh (a
# network of its own whose name server takes every query and answers none; this script is that
# server), the real program sends its message to a host name from the network window, and once
# the query has reached the name server the main window is closed as a window manager closes
# it. The close is not lost: the program is gone within a second.
#
#   unanswered_dns.sh close_while_resolving.sh PROGRAM X_CLOSE_WINDOW
set -u
program=$1
closer=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_UNANSWERED_DNS:-}" ]; then
    echo "SKIP: runs inside unanswered_dns.sh"
    exit 77
fi
if [ -z "${KEYLARK_RESOLVING_INNER:-}" ]; then
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1600x1200x24" \
        env KEYLARK_RESOLVING_INNER=1 "$0" "$@"
fi

. "$(dirname "$0")/../tools/outside.sh"

# The name server: takes the queries into its socket and never reads or answers them.
/usr/bin/python3 -c '
import socket, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 53))
time.sleep(3600)' &
pids+=($!)
queries() { ss -uanH 'sport = :53' | awk '{ print $2 }' | head -1; }  # bytes waiting
for _ in $(seq 50); do [ -n "$(queries)" ] && break; sleep 0.1; done
[ -n "$(queries)" ] || fail "the name server does not listen"

start_with_network_window
type_into "$net" 190 179 "peer.keylark.test" || fail "the peer field does not take the name"
type_into "$net" 132 287 "cq" || fail "the message box does not take the message"
click "$net" 350 185  # send
for _ in $(seq 100); do [ "$(queries)" -gt 0 ] && break; sleep 0.05; done
[ "$(queries)" -gt 0 ] || fail "the send asks the name server nothing"
sleep 0.5  # the send waits for the answer

"$closer" "$main"
closed=$(now_ms)
while alive "$pid"; do
    [ $(($(now_ms) - closed)) -gt 1000 ] &&
        fail "the program still runs 1 s after the close request, a send waiting for its name"
    sleep 0.02
done
echo "the program exited $(($(now_ms) - closed)) ms after the close request, a send waiting" \
    "for its name ($(queries) bytes of queries unanswered)"
echo "PASS"
