#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# A close request is never lost: with the About box open, and with the print dialog open, the
# main window is closed as a window manager closes it. The box closes with it and the program
# is gone within a second.
#
#   close_with_box_open.sh PROGRAM X_CLOSE_WINDOW
set -u
program=$1
closer=$2
here=$(cd "$(dirname "$0")" && pwd)

if [ -z "${KEYLARK_CLOSE_INNER:-}" ]; then
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" env KEYLARK_CLOSE_INNER=1 \
        "$here/../../scripts/with-pulse.sh" "$0" "$@"
fi

. "$here/../tools/outside.sh"
export HOME=$runtime
# The visible windows of the program, one id a line.
windows() {
    xdotool search --all --onlyvisible --pid "$pid" --name '.*' 2>/dev/null | sort
}

# Menu titles and their first items, relative to the main window (its menu bar at the top).
about=(160 9 200 31)  # 帮助, 关于 Keylark
print=(15 9 30 31)    # 文件, 打印

for box in about print; do
    (exec "$program" >"$runtime/keylark.log" 2>&1) &
    pid=$!
    pids+=("$pid")
    win=$(window_of "$pid" Keylark) || fail "no main window"
    xdotool windowmove --sync "$win" 0 0 2>/dev/null || xdotool windowmove "$win" 0 0
    sleep 0.5
    before=$(windows)
    declare -n at=$box
    xdotool mousemove --window "$win" "${at[0]}" "${at[1]}" click 1
    sleep 0.5
    xdotool mousemove --window "$win" "${at[2]}" "${at[3]}" click 1
    opened=
    for _ in $(seq 100); do
        opened=$(comm -13 <(echo "$before") <(windows) | head -1)
        [ -n "$opened" ] && break
        sleep 0.1
    done
    [ -n "$opened" ] || fail "the $box box did not open"
    sleep 0.5
    "$closer" "$win"
    start=$(date +%s%N)
    while alive "$pid"; do
        [ $(( ($(date +%s%N) - start) / 1000000 )) -gt 1000 ] &&
            fail "with the $box box open, the program still runs 1 s after the close request"
        sleep 0.02
    done
    echo "$box box open: the program exited $(( ($(date +%s%N) - start) / 1000000 )) ms after the close request"
    wait "$pid" 2>/dev/null
done
echo "PASS"
