#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The latest click that still withdraws the next character, in ms before its onset, at 5, 20
# and 40 wpm, on the machine as it is and then under `stress-ng --cpu $(nproc)`: the main window
# under a private X server, clicked through XTest, its sound recorded in memory
# (bench/withdraw/withdraw_latency.cpp says how). It reports the figures; it judges nothing.
#
#   bench/withdraw/run.sh        (KEYLARK_BUILD=dir: a build to use; TRIALS=n per speed, 6)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir withdraw "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_withdraw_bench >/dev/null
command -v stress-ng >/dev/null || { echo "FAIL: stress-ng is needed (scripts/install-deps.sh)"; exit 1; }
export DBUS_SESSION_BUS_ADDRESS=disabled: QT_QPA_PLATFORMTHEME= QT_QPA_PLATFORM=xcb
runtime=$(mktemp -d /tmp/keylark-withdraw-XXXXXX)
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
load=""
trap '[ -n "$load" ] && kill "$load" 2>/dev/null; rm -rf "$runtime"' EXIT

measure() {
    local wpm
    for wpm in 5 20 40; do
        "$root/scripts/with-xvfb.sh" -s "-screen 0 1280x1024x24" "$build/bench/keylark_withdraw_bench" \
            --wpm "$wpm" --trials "${TRIALS:-6}" 2>/dev/null
    done
}

echo "== quiet (as the machine is)"
measure
echo "== under stress-ng --cpu $(nproc)"
stress-ng --cpu "$(nproc)" --quiet &
load=$!
sleep 1
measure
