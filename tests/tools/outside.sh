# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers

# What the tests that drive the real program from outside share; sourced (bash) once the test
# runs under an X server of its own. Makes a private runtime directory ($runtime, where the
# program's log goes as $runtime/keylark.log), points the program's environment at it, and
# at exit kills every process whose pid the test added to `pids` and removes the directory.
#
#   fail MESSAGE           says FAIL: MESSAGE and the program's log, and exits 1
#   alive PID              the process exists and is no zombie
#   now_ms                 the wall clock [ms]
#   window_of PID NAME     the first visible window of the process with a name matching NAME;
#                          waits up to 10 s
#   click WINDOW X Y       a click at X,Y of the window, and a moment for it to be handled
#   start_with_network_window   the program ($program) started, its network window open

runtime=$(mktemp -d /tmp/keylark-outside-XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= \
    DBUS_SESSION_BUS_ADDRESS=disabled:
pids=()
outside_cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$runtime"
}
trap outside_cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$runtime"/*.log; do
        [ -s "$log" ] && { echo "--- $log"; cat "$log"; }
    done
    exit 1
}
alive() {
    [ -r "/proc/$1/stat" ] && ! awk '{ exit ($3 == "Z") ? 0 : 1 }' "/proc/$1/stat" 2>/dev/null
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
window_of() {
    local w
    for _ in $(seq 100); do
        w=$(xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -1)
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.1
    done
    return 1
}
click() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.2
}
# type_into WINDOW X Y TEXT: types TEXT into the field at X,Y in place of what it held, and reads
# it back through the clipboard. Keys sent while the window is still being mapped or moved can be
# lost on a busy machine: then the text is typed again, three times at most.
type_into() {
    local attempt waited
    for attempt in 1 2 3; do
        click "$1" "$2" "$3"
        xdotool key ctrl+a
        xdotool type --delay 20 "$4"
        printf '\001' | xclip -selection clipboard
        xdotool key ctrl+a ctrl+c
        waited=$(now_ms)
        while [ "$(xclip -o -selection clipboard 2>/dev/null)" = $'\001' ] &&
            [ $(($(now_ms) - waited)) -lt 5000 ]; do sleep 0.05; done
        [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$4" ] && return 0
    done
    return 1
}

# Starts the program (its log in $runtime/keylark.log) with its main window at 0,0 and opens its
# network window from the menu, at 820,0: sets pid, main and net.
start_with_network_window() {
    (exec "$program" >"$runtime/keylark.log" 2>&1) &
    pid=$!
    pids+=("$pid")
    main=$(window_of "$pid" Keylark) || fail "no main window"
    xdotool windowmove "$main" 0 0
    sleep 0.5
    click "$main" 120 9  # the menu command "网络"
    net=$(window_of "$pid" "网络连通") || fail "the menu shows no network window"
    xdotool windowmove "$net" 820 0
    sleep 0.5
}
