#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Floods from outside: the real program under an X server of its own, its receiver switched on
# as a user does it (its port typed, Esc). Then
#   1. ten peers at once each send 8 MiB of lines;
#   2. ten peers at once each send 8 MiB without a line break;
#   3. one peer sends 9 MiB without a line break.
# Each time: the program's resident memory is sampled all along, and the window's answer is
# probed all along by asking the program for the clipboard it holds (the X server hands the
# request to the program's event loop, so the answer comes only when the window is free). What
# is cut is said once, in one box (its text is checked in form2_test, which sees the box); the
# count field shows a text within the bound; memory above idle stays within a few times the
# text's length; every answer comes within 250 ms (plus what a probe takes with the window idle,
# which is the machine's load, not the window's).
#
#   flood.sh PROGRAM X_CLOSE_WINDOW
set -u
program=$1
closer=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_FLOOD_INNER:-}" ]; then
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1600x1200x24" env KEYLARK_FLOOD_INNER=1 \
        "$here/../../scripts/with-pulse.sh" "$0" "$@"
fi

answer_ms=250    # the longest the window may leave a request unanswered
memory_factor=6  # memory above idle, at most this many times the text's length
. "$here/../tools/outside.sh"
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }
# The program's message boxes: titled with the program's name alone.
boxes() { xdotool search --all --onlyvisible --pid "$pid" --name '^keylark$' 2>/dev/null | sort; }
# The clipboard's text; what the program answers when it holds the clipboard.
clipboard() { timeout 20 xclip -o -selection clipboard 2>/dev/null; }

start_with_network_window
port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
click "$net" 130 82  # the receiver's port field
xdotool key ctrl+a
xdotool type --delay 20 "$port"
xdotool key Escape  # switches the receiver on (auto play and hide checked)
for _ in $(seq 50); do
    ss -ltn "sport = :$port" | grep -q LISTEN && break
    sleep 0.1
done
ss -ltn "sport = :$port" | grep -q LISTEN || fail "the receiver does not listen on $port after Esc"

# The probe: the program holds the clipboard (the peer address field's text, copied).
click "$net" 190 179
xdotool type --delay 20 "probe"
xdotool key ctrl+a ctrl+c
sleep 0.3
[ "$(clipboard)" = probe ] || fail "the program does not answer for the clipboard it holds"

# peer ID BYTES [lines|nobreak]: sends that many bytes and stops at the first failure (the
# receiver closes the connection where it cuts the stream).
peer() {
    /usr/bin/python3 - "$port" "$@" <<'EOF'
import socket, sys
port, ident, size, kind = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
if kind == "lines":
    block = b"".join(b"%s %07d %s\r\n" % (ident.encode(), k, b"x" * 40) for k in range(1000))
else:
    block = b"z" * 65536
data = (block * (size // len(block) + 1))[:size]
s = socket.create_connection(("127.0.0.1", port))
try:
    s.sendall(data)
    s.shutdown(socket.SHUT_WR)
    while s.recv(65536):
        pass
except OSError:
    pass
EOF
}

# flood NAME PEERS BYTES KIND: the flood, the memory and the answers; checks the box and the count.
flood() {
    local name=$1 peers=$2 bytes=$3 kind=$4
    sleep 1
    local idle
    idle=$(rss_kib)
    # What a probe costs on this machine as it is loaded just now, with the window idle.
    local quiet=0
    for _ in $(seq 20); do
        local q0 q
        q0=$(now_ms)
        clipboard >/dev/null
        q=$(($(now_ms) - q0))
        [ "$q" -gt "$quiet" ] && quiet=$q
    done
    local senders=()
    for k in $(seq "$peers"); do
        peer "p$k" "$bytes" "$kind" &
        senders+=($!)
    done
    # Memory and answers, every 20 ms and as fast as the program answers, until the box opens.
    : >"$runtime/rss" >"$runtime/answers"
    (while alive "$pid"; do rss_kib >>"$runtime/rss"; sleep 0.02; done) &
    local sampler=$!
    local box= start
    start=$(now_ms)
    while [ -z "$box" ]; do
        [ $(($(now_ms) - start)) -gt 120000 ] && fail "$name: no box 120 s after the flood began"
        local t0 got
        t0=$(now_ms)
        got=$(clipboard)
        echo $(($(now_ms) - t0)) >>"$runtime/answers"
        [ "$got" = probe ] || fail "$name: the clipboard reads '$got' while the flood arrives"
        box=$(boxes | head -1)
    done
    for s in "${senders[@]}"; do wait "$s"; done
    kill "$sampler"
    wait "$sampler" 2>/dev/null
    local took=$(($(now_ms) - start))

    # Its answer; no second box follows.
    xdotool windowfocus --sync "$box"
    xdotool key Return
    sleep 2
    [ -z "$(boxes)" ] || fail "$name: a second box follows the first"

    # The count field (Edit5, below the 20 px menu bar): the length of the practice text.
    # The copy is taken when the window comes to it: a window still laying out 8 MiB may take a
    # while, so the clipboard is read until it has changed.
    printf 'nothing' | xclip -selection clipboard
    click "$main" 270 324
    xdotool key ctrl+a ctrl+c
    local kept= copied=nothing waited
    waited=$(now_ms)
    while [ "$copied" = nothing ] && [ $(($(now_ms) - waited)) -lt 20000 ]; do
        sleep 0.05
        copied=$(clipboard)
    done
    kept=$(printf '%s' "$copied" | sed -n 's/.*[^0-9]\([0-9][0-9]*\)$/\1/p')
    [ -n "$kept" ] || fail "$name: the count field reads '$copied'"
    # The probe again, for the next flood.
    click "$net" 190 179
    xdotool key ctrl+a ctrl+c
    waited=$(now_ms)
    while [ "$(clipboard)" != probe ] && [ $(($(now_ms) - waited)) -lt 20000 ]; do sleep 0.05; done

    local peak longest median
    peak=$(sort -n "$runtime/rss" | tail -1)
    longest=$(sort -n "$runtime/answers" | tail -1)
    median=$(sort -n "$runtime/answers" | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')
    echo "$name: the box after $took ms, the text $kept characters long"
    echo "$name: memory idle $((idle / 1024)) MiB, peak $((peak / 1024)) MiB, above idle" \
        "$(awk -v p="$peak" -v i="$idle" -v k="$kept" 'BEGIN { printf "%.2f", (p - i) * 1024 / k }')" \
        "times the text's $kept bytes"
    echo "$name: $(wc -l <"$runtime/answers") answers, median $median ms, longest $longest ms" \
        "(longest with the window idle $quiet ms)"
    # The bounds of memory and answer time hold for the program as built for users: a sanitizer's
    # shadow memory, quarantine and checks are not the program's. What is kept and said is
    # checked in every build.
    if [ -z "${KEYLARK_SANITIZED:-}" ]; then
        [ $(((peak - idle) * 1024)) -le $((memory_factor * kept)) ] ||
            fail "$name: memory above idle more than $memory_factor times the text's length"
        # The probe's own cost on a busy machine does not count against the window.
        [ "$longest" -lt $((answer_ms + quiet)) ] ||
            fail "$name: the window left a request $longest ms unanswered (idle: $quiet ms)"
    fi
    last_kept=$kept
}

flood "ten peers of 8 MiB of lines" 10 $((8 << 20)) lines
# 8 MiB in all: each peer's last piece cut off at the bound, and given a line break when another
# message's line follows it.
[ "$last_kept" -le $(((8 << 20) + 2 * 10)) ] && [ "$last_kept" -gt $(((8 << 20) - 10 * 600)) ] ||
    fail "the whole bound kept $last_kept bytes, not 8 MiB give or take a piece of each peer"
flood "ten peers of 8 MiB without a line break" 10 $((8 << 20)) nobreak
[ "$last_kept" -le $(((8 << 20) + 2 * 10)) ] && [ "$last_kept" -gt $(((8 << 20) - 10 * 600)) ] ||
    fail "the whole bound kept $last_kept bytes of lines without a break, not 8 MiB"
flood "one peer of 9 MiB without a line break" 1 $((9 << 20)) nobreak
[ "$last_kept" -eq $((8 << 20)) ] || fail "one connection's bound kept $last_kept bytes, not 8 MiB"

# Closed with the last text in place (and keyed, auto play being on): gone within a second.
"$closer" "$main"
closed=$(now_ms)
while alive "$pid"; do
    if [ $(($(now_ms) - closed)) -gt 1000 ]; then
        open=$(xdotool search --all --onlyvisible --pid "$pid" --name '.*' getwindowname %@ 2>/dev/null |
            tr '\n' '|')
        fail "the program still runs 1 s after its window was closed (its windows: $open)"
    fi
    sleep 0.02
done
echo "the program exited $(($(now_ms) - closed)) ms after its window was closed"
echo "PASS"
