#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026-2027 The Keylark developers
# The text-size benchmark: the main window, under a private X server, keys pasted texts of 1 KB,
# 200 KB and 2 MB at 20 wpm into a recording device that plays in real time. Reports per text
# the user-interface thread's CPU per step, the largest character and word gap errors, the
# resident memory before the paste and while keying, and the time from the paste until the
# window has handled it.
#
#   bench/scale/run.sh [SECONDS] [BYTES...]      (defaults 60; 1024 204800 2097152)
#
# KEYLARK_SCALE_TEXT=chinese (sentences without blanks) or unbroken (letters without a blank)
# chooses the text instead of "paris " words; a typed key should cost the same in each.
#
# Targets at 2 MB: CPU per step within 1.5x of the 1 KB figure, gaps exact to +-1 ms, paste
# under 300 ms, a typed key (type_ms) at most 3 ms in each of the three texts, memory while
# keying less than 3x the text's size above the idle figure.
# Builds outside the source tree (KEYLARK_BENCH_BUILD=dir to choose where).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-60}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(1024 204800 2097152)
. "$(cd "$(dirname "$0")/.." && pwd)/build_dir.sh"
build=${KEYLARK_BENCH_BUILD:-$(bench_build_dir scale-bench "$(cd "$here/../.." && pwd)")}

cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 6 --target keylark_scale_bench >/dev/null

. "$(cd "$(dirname "$0")/../.." && pwd)/scripts/private_session.sh"

for bytes in "${sizes[@]}"; do
    "$here/../../scripts/with-xvfb.sh" -s "-screen 0 1024x768x24" "$build/keylark_scale_bench" "$bytes" "$seconds" \
        "${KEYLARK_SCALE_TEXT:-latin}" 2>/dev/null | grep '^bytes='
done
