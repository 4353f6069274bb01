#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# Network transfer benchmark: messages of 0.5, 1 and 2 MiB (10 000, 20 000 and 40 000 lines)
# sent over loopback TCP to the network window's receiver, timed until the last change of the
# practice text has been made on the user-interface thread. Prints the time per MiB of each and
# exits 1 when the time per MiB of 2 MiB is more than 1.5 times that of 0.5 MiB.
#
#   bench/net/run.sh        (KEYLARK_BUILD=dir to use another build directory)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir net-bench "$root")}
cmake -S "$root/bench/net" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_net_bench >/dev/null
runtime=$(mktemp -d /tmp/keylark-net-bench-XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= \
    "$build/keylark_net_bench" "$@"
