#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The network window as a screen reader sees it through AT-SPI: the program runs under an X
# server, a session bus and an accessibility bus of its own; screen_reader_tree.py opens the
# window from the main menu and checks the tree.
#
#   screen_reader_tree.sh PROGRAM
set -u
program=$1
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher

fail() {
    echo "FAIL: $*"
    exit 1
}

if [ -z "${KEYLARK_SCREEN_READER_INNER:-}" ]; then
    /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
        fail "pyatspi is not installed (package python3-pyatspi; scripts/install-deps.sh installs it)"
    [ -x "$launcher" ] || fail "$launcher is missing (package at-spi2-core)"
    command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (package dbus)"
    exec "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" env KEYLARK_SCREEN_READER_INNER=1 \
        dbus-run-session -- "$0" "$@"
fi

runtime=$(mktemp -d /tmp/keylark-screen-reader-XXXXXX)
chmod 700 "$runtime"
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
    wait 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

"$launcher" --launch-immediately >"$runtime/bus.log" 2>&1 &
pids+=($!)
(XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb QT_QPA_PLATFORMTHEME= \
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" >"$runtime/program.log" 2>&1) &
pids+=($!)

/usr/bin/python3 "$here/screen_reader_tree.py" || {
    grep -v '^ALSA' "$runtime/program.log"
    fail "the screen reader's tree"
}
