#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Two copies of the program on one machine, driven through an X server of their own as a user
# would drive them: copy A switches its receiver on (Esc in its port field, default port 1001),
# copy B sends two messages from its network window to 127.0.0.1. A's practice text must hold
# each message as sent, Latin-1 letters included, its count field the count, and one second
# later the auto-play count. Then, with a peer holding a connection to A open, A's main window
# is closed as a window manager closes it: the program must be gone within a second.
#
#   two_copies.sh PROGRAM X_CLOSE_WINDOW
set -u
program=$1
closer=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_TWO_COPIES_INNER:-}" ]; then
    if [ "$(id -u)" != 0 ] || ! unshare -n true 2>/dev/null; then
        echo "SKIP: port 1001 needs root (ip_unprivileged_port_start is 1024)"
        exit 77
    fi
    # In a network of its own: port 1001 is this test's, whatever else runs on the machine.
    exec unshare -n env KEYLARK_TWO_COPIES_INNER=1 "$0" "$@"
fi
if [ -z "${KEYLARK_TWO_COPIES_X:-}" ]; then
    ip link set lo up
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1600x1200x24" env KEYLARK_TWO_COPIES_X=1 \
        "$here/../../scripts/with-pulse.sh" "$0" "$@"
fi

. "$here/../tools/outside.sh"
# A failure keeps the logs where KEYLARK_KEEP_LOGS says, and a picture where KEYLARK_SHOT says.
failed() {
    [ -n "${KEYLARK_KEEP_LOGS:-}" ] && cp "$runtime"/*.log "$KEYLARK_KEEP_LOGS"/ 2>/dev/null
    [ -n "${KEYLARK_SHOT:-}" ] && import -window root "$KEYLARK_SHOT"
    fail "$@"
}

# A text field's or text box's text, through the clipboard.
# The copy may be keying: its input is handled between characters, so wait for the copy.
read_field() {  # window x y
    printf '<nothing copied>' | xclip -selection clipboard >/dev/null 2>&1
    click "$1" "$2" "$3"
    xdotool key ctrl+a ctrl+c
    local text
    for _ in $(seq 40); do
        text=$(xclip -o -selection clipboard 2>/dev/null)
        [ "$text" != '<nothing copied>' ] && break
        sleep 0.1
    done
    printf '%s' "$text"
}

start_copy() {  # name x: starts a copy, moves its main window to x,0; sets pid and win
    (exec "$program" >"$runtime/$1.log" 2>&1) &
    pid=$!
    pids+=("$pid")
    win=$(window_of "$pid" Keylark) || failed "copy $1 shows no main window"
    move_to "$win" "$2" 0
}
# Moves a window and waits until it stays there (a window places itself once when first shown).
move_to() {  # window x y
    for _ in $(seq 50); do
        xdotool windowmove "$1" "$2" "$3"
        sleep 0.1
        xdotool getwindowgeometry "$1" | grep -q "Position: $2,$3 " && return 0
    done
    failed "window $1 does not stay at $2,$3"
}

# Main window, below its 20 px menu bar: the menu command "网络", Memo1, Edit5.
menu_network=(120 9)
memo=(60 100)
edit5=(270 324)
# Network window: Edit3, Edit4, Memo1, BitBtn2 (the frame and group offsets included).
edit3=(130 82)
edit4=(190 179)
message_box=(132 287)
send=(350 185)

start_copy a 0
pid_a=$pid win_a=$win
start_copy b 820
pid_b=$pid win_b=$win

click "$win_a" "${menu_network[@]}"
net_a=$(window_of "$pid_a" "网络连通") || failed "copy A's menu shows no network window"
click "$net_a" "${edit3[@]}"
xdotool key Escape
for _ in $(seq 50); do
    ss -ltn 'sport = :1001' | grep -q LISTEN && break
    sleep 0.1
done
ss -ltn 'sport = :1001' | grep -q LISTEN || failed "copy A does not listen on port 1001 after Esc"
move_to "$net_a" 0 600  # off the main window's displays

click "$win_b" "${menu_network[@]}"
net_b=$(window_of "$pid_b" "网络连通") || failed "copy B's menu shows no network window"
click "$net_b" "${edit4[@]}"
xdotool type --delay 30 "127.0.0.1"

# Puts the text into B's message box through the clipboard (typing letters outside the keyboard
# map is unreliable with a fake keyboard) and clicks send.
send_message() {  # text
    printf '%s' "$1" | xclip -selection clipboard >/dev/null 2>&1
    click "$net_b" "${message_box[@]}"
    xdotool key ctrl+a BackSpace ctrl+v
    sleep 0.3
    click "$net_b" "${send[@]}"
}
expect_received() {  # text, count
    local got=""
    for _ in $(seq 20); do
        got=$(read_field "$win_a" "${memo[@]}")
        [ "$got" = "$1" ] && break
        sleep 0.2
    done
    [ "$got" = "$1" ] || failed "copy A's practice text is '$got', expected '$1'"
    # Auto play starts about a second after the first line (later on a loaded machine).
    sleep 1
    for _ in $(seq 10); do
        got=$(read_field "$win_a" "${edit5[@]}")
        [ "$got" = "重读字符:    $2" ] && break
        sleep 0.5
    done
    [ "$got" = "重读字符:    $2" ] || failed "copy A's count field reads '$got', expected the replay count $2"
    echo "received: $(printf '%s' "$1" | tr '\n' '|'), count field: $got"
}

send_message $'cq\nde'
expect_received $'cq\nde' 6
send_message $'cq åæø\nde é ß ÿ'
expect_received $'cq åæø\nde é ß ÿ' 16

# A peer holds a connection to A open; A's main window is closed.
exec 3<>/dev/tcp/127.0.0.1/1001
sleep 0.5
"$closer" "$win_a"
start=$(date +%s%N)
while alive "$pid_a"; do
    [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 1000 ] && failed "copy A still runs 1 s after its window was closed"
    sleep 0.02
done
exec 3>&-
echo "copy A exited $(( ($(date +%s%N) - start) / 1000000 )) ms after the close request"
"$closer" "$win_b"
for _ in $(seq 50); do alive "$pid_b" || break; sleep 0.02; done
alive "$pid_b" && failed "copy B still runs after its window was closed"
echo "PASS"
