#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The history at ten years of daily rounds (20 000 rounds, 2 million character results): the
# database's size, the time to write a round, what recording one costs the window, and the time
# to load the progress view's figures. Exits non-zero when a target is missed.
#
#   bench/history/run.sh [ROUNDS]     (default 20000; KEYLARK_BUILD=dir to use an existing build)
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_history_bench >/dev/null
work=$(mktemp -d /tmp/keylark-history-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
"$build/bench/keylark_history_bench" "$work" "${1:-20000}"
