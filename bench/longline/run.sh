#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The long-line benchmark: the window's longest time without an answer (a 5 ms timer's longest
# gap) while one line without a break arrives over loopback TCP (cut at the 8 MiB bound) and
# while 10 MB without a break is pasted, three runs each. Bound: 100 ms.
#
#   bench/longline/run.sh [line|paste]...     (KEYLARK_BUILD=dir to use another build directory)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir longline-bench "$root")}
cmake -S "$root/bench/longline" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_longline_bench >/dev/null
runtime=$(mktemp -d /tmp/keylark-longline-bench-XXXXXX)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=offscreen QT_QPA_PLATFORMTHEME= \
    "$build/keylark_longline_bench" "$@"
