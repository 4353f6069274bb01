#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The renderer's benchmark: an hour of 20 wpm practice text keyed into WAV and Opus on one core
# (taskset to one processor). Reports the speed as a multiple of real time and the memory after a
# tenth and at the end of each render.
#
#   bench/render/run.sh [MINUTES]     (default 60; KEYLARK_BUILD=dir to use an existing build)
#
# Targets: WAV at least 200x real time, Opus at least 50x; memory that does not grow with the
# audio. Exits non-zero when a target is missed.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/bench/build_dir.sh"
build=${KEYLARK_BUILD:-$(bench_build_dir bench "$root")}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_render_bench >/dev/null
work=$(mktemp -d /tmp/keylark-render-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
exec taskset -c "$(( $(nproc) - 1 ))" "$build/bench/keylark_render_bench" "$work" "${1:-60}"
